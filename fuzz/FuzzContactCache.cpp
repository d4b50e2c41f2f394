// The contact list cache VeskQQList.xml read back into friend rows.
#include "FuzzSupport.h"

#include "store/ContactCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file = fuzz::writeInput(QStringLiteral("VeskQQList.xml"), data, size);
    QVector<store::FriendRow> rows;
    QString error;
    if (!store::readContactCache(file, &rows, &error) && !rows.isEmpty())
        __builtin_trap();  // a failed read must leave no rows
    return 0;
}
