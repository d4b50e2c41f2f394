#include "platform/Digest.h"

#include <QCryptographicHash>

namespace platform {

QString digest(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text)  // UTF-16 units, so a character outside the BMP gives two "?"
        bytes.append(c.unicode() < 128 ? char(c.unicode()) : '?');
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

}  // namespace platform
