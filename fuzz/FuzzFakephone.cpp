// fakephone's request decoding: the first byte picks the protocol, the rest is what a
// client sent on the socket (usbmux packets, lockdownd messages or AFC packets, back to
// back), decoded and looked up as the sessions do.
#include "Packets.h"
#include "PhoneFs.h"
#include "Wire.h"

#include <string>

using namespace fakephone;

namespace {

// Reads the fields a usbmux session looks up and throws the results away. The request is empty
// unless the header's message was 8.
void lookUpUsbmux(plist_t request)
{
    dictString(request, "MessageType");
    dictString(request, "PairRecordID");
    uint64_t value = 0;
    dictUInt(request, "DeviceID", &value);
    dictUInt(request, "PortNumber", &value);
}

void lookUpLockdown(plist_t request)
{
    for (const char* key : {"Request", "Domain", "Key", "HostID", "SessionID", "Service"})
        dictString(request, key);
    // PairRecord is only fetched from a dictionary node, since plist_dict_get_item works on
    // dictionaries.
    if (request && plist_get_node_type(request) == PLIST_DICT)
        dictString(plist_dict_get_item(request, "PairRecord"), "HostID");
    toXml(request);
}

void afcPaths(const std::string& head)
{
    std::string normalised;
    const std::string path = textAt(head, 0);
    normaliseDevicePath(path, &normalised);
    // path.size() + 1 steps past the first path and its ending byte: a path "a" at 0 puts the
    // target at 2.
    normaliseDevicePath(textAt(head, path.size() + 1), &normalised);  // a rename's target
    normaliseDevicePath(textAt(head, 8), &normalised);                // an open's path
    for (size_t offset : {0, 8, 16})
        numberAt(head, offset);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const unsigned char* p = data + 1;
    const unsigned char* end = data + size;
    // The remainder of the first byte picks the protocol: 0 for usbmux, 1 for lockdownd, 2 for
    // AFC.
    switch (data[0] % 3) {
    case 0:
        while (size_t(end - p) >= kUsbmuxHeaderSize) {
            UsbmuxHeader header;
            // Stops at the first header that fails to parse or claims more bytes than remain. The
            // header's length counts the header itself.
            if (!parseUsbmuxHeader(p, &header) || header.length > size_t(end - p))
                break;
            const std::string payload(reinterpret_cast<const char*>(p) + kUsbmuxHeaderSize,
                                      header.length - kUsbmuxHeaderSize);
            p += header.length;
            Plist request = header.message == 8 ? parsePlist(payload) : Plist();
            lookUpUsbmux(request.get());
        }
        break;
    case 1:
        while (size_t(end - p) >= 4) {
            uint32_t length = 0;
            // Stops when the body after the 4-byte prefix would run past the input.
            if (!parseLockdownLength(p, &length) || length > size_t(end - p) - 4)
                break;
            const std::string body(reinterpret_cast<const char*>(p) + 4, length);
            p += 4 + length;
            Plist request = parsePlist(body);
            if (request)
                lookUpLockdown(request.get());
        }
        break;
    default:
        while (size_t(end - p) >= kAfcHeaderSize) {
            AfcHeader header;
            // entire is the whole packet's size. Only the bytes between kAfcHeaderSize and
            // thisLength reach afcPaths.
            if (!parseAfcHeader(p, &header) || header.entire > size_t(end - p))
                break;
            const std::string head(reinterpret_cast<const char*>(p) + kAfcHeaderSize,
                                   header.thisLength - kAfcHeaderSize);
            p += header.entire;
            afcPaths(head);
        }
        break;
    }
    return 0;
}
