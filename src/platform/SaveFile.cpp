#include "platform/SaveFile.h"

#include <QFile>

namespace platform {

bool commitSaveFile(QSaveFile& file)
{
    // An uncommitted QSaveFile removes its temporary file when it goes away.
    return file.flush() && file.commit();
}

bool copyReplacing(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = in.readAll();
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    return commitSaveFile(out);
}

}  // namespace platform
