// The body checks of FetchText and DownloadFile on whatever a server sends back.
#include "FuzzSupport.h"

#include "online/Http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = fuzz::bytes(data, size);
    const QString text = online::fetchedText(body, QStringLiteral("{@title}"));
    if (!text.contains(QLatin1String("{@title}")) && !online::isErrorText(text))
        __builtin_trap();  // a body without the marker must come back as an error text
    online::isUpdateFileBody(body);
    return 0;
}
