// The friend property list read for display names (FriendNames, as GetQQName reads it).
#include "FuzzSupport.h"

#include "store/FriendNames.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray xml = fuzz::bytes(data, size);
    QBuffer buffer(&xml);
    buffer.open(QIODevice::ReadOnly);
    const store::FriendNames names = store::FriendNames::read(&buffer);
    for (const char* qq : {"10001", "123456789", ""})
        names.nameOf(QString::fromLatin1(qq));
    return 0;
}
