/*
 * Sorts a typed transfer name into empty, forbidden, already taken or accepted, and supplies the
 * naming window's messages.
 */
#include "device/TransferName.h"

#include "platform/Paths.h"

#include <QFileInfo>

namespace device {

NameCheck checkTransferName(const QString& trimmedName, const QString& transferRoot)
{
    if (trimmedName.isEmpty())
        return NameCheck::Empty;
    static const QString kForbidden = QStringLiteral("/\\:*?\"<>|");
    for (const QChar c : kForbidden)
        if (trimmedName.contains(c))
            return NameCheck::Forbidden;
    // These names pass the character check but would name the root or its parent.
    if (trimmedName == QLatin1String(".") || trimmedName == QLatin1String(".."))
        return NameCheck::Forbidden;
    // Any existing entry counts, a file as well as a folder.
    if (QFileInfo::exists(platform::joinPath(transferRoot, trimmedName)))
        return NameCheck::Exists;
    return NameCheck::Accepted;
}

QString emptyNameMessage() { return QStringLiteral("起个名字吧！"); }
QString forbiddenNameMessage() { return QStringLiteral("目录名称不能包含 / \\ : * ? \" < > | "); }
QString existingNameMessage() { return QStringLiteral("已存在同名目录，需要覆盖吗？"); }

}  // namespace device
