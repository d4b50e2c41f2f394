// The downloaded update file: read, then planned as the main window would carry it out.
#include "FuzzSupport.h"

#include "online/UpdateFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file = fuzz::writeInput(QStringLiteral("update.ini"), data, size);
    const online::UpdateInfo info = online::readUpdateFile(file);
    online::planUpdate(info, QString(), fuzz::scratchDir());
    online::planUpdate(info, QStringLiteral("0123456789abcdef0123456789abcdef"), fuzz::scratchDir());
    return 0;
}
