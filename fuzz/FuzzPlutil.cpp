// Our plutil's conversion of a binary or XML property list to XML (the bytes of the list in,
// the XML out; reading and writing the files around it is plain file work).
#include "FuzzSupport.h"

#include "PlistConvert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray xml;
    const QString error = plutil::convertDataToXml(fuzz::bytes(data, size), &xml);
    // A conversion either gives XML or a reason, never both or neither.
    if (error.isEmpty() == xml.isEmpty())
        __builtin_trap();
    return 0;
}
