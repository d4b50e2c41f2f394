// The CoreFoundation-like library: tagged, reference-counted objects holding a string,
// bytes, or a property-list node, with XML conversion over libplist.
#include "mobiledevice/CoreFoundation.h"

#include <plist/plist.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr uint32_t kTag = 0x43564346;  // "CVCF"
constexpr CFTypeID kStringType = 7;
constexpr CFTypeID kDataType = 20;
constexpr CFTypeID kPropertyListType = 42;

// Every handle this library returns points at one of these. The tag lets asObject tell its own
// objects from other pointers, and the destructor zeroes the tag before the memory is freed.
struct Object {
    Object(CFTypeID t, std::string b) : type(t), bytes(std::move(b)) {}
    ~Object()
    {
        if (node)
            plist_free(node);
        tag = 0;
    }
    uint32_t tag = kTag;
    CFTypeID type;
    // Starts at 1 for the creator's reference.
    std::atomic<int> refs{1};
    std::string bytes;       // the text of a string, the bytes of a data object
    // Owned by the object and freed in its destructor; it stays null for string and data objects.
    plist_t node = nullptr;  // the node of a property-list object
};

const Object* asObject(CFTypeRef ref)
{
    const auto* object = static_cast<const Object*>(ref);
    return object && object->tag == kTag ? object : nullptr;
}

const Object* asType(CFTypeRef ref, CFTypeID type)
{
    const Object* object = asObject(ref);
    return object && object->type == type ? object : nullptr;
}

// nothrow turns an allocation failure into null instead of an exception crossing the C interface.
Object* make(CFTypeID type, std::string bytes) { return new (std::nothrow) Object(type, std::move(bytes)); }

// The text libplist returns is copied by its reported length and then freed. A failed conversion
// leaves xml null and yields an empty string.
std::string toXml(plist_t node)
{
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    std::string out = xml ? std::string(xml, length) : std::string();
    free(xml);
    return out;
}

}  // namespace

extern "C" {

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cStr, CFStringEncoding)
{
    if (!cStr)
        return nullptr;
    return reinterpret_cast<CFStringRef>(make(kStringType, cStr));
}

CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef, const char* xmlData, uint32_t,
                                                  CFStringRef* errorString)
{
    if (errorString)
        *errorString = nullptr;
    plist_t root = nullptr;
    // The length argument is not used. The text is measured with strlen up to its first NUL, and a
    // null or empty text is reported as not a property list.
    if (xmlData && *xmlData)
        plist_from_memory(xmlData, static_cast<uint32_t>(strlen(xmlData)), &root);
    if (!root) {
        if (errorString)
            *errorString = CFStringCreateWithCString(nullptr, "not a property list", kCFStringEncodingASCII);
        return nullptr;
    }
    Object* object = nullptr;
    // String and data roots are copied into a flat object and the parsed tree is freed. Every
    // other root keeps the tree itself as its node.
    if (plist_get_node_type(root) == PLIST_STRING) {
        char* text = nullptr;
        plist_get_string_val(root, &text);
        object = make(kStringType, text ? text : "");
        free(text);
        plist_free(root);
    } else if (plist_get_node_type(root) == PLIST_DATA) {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(root, &bytes, &length);
        object = make(kDataType, bytes ? std::string(bytes, length) : std::string());
        free(bytes);
        plist_free(root);
    } else {
        // When the object cannot be made, nothing owns the tree, so it is freed here.
        object = make(kPropertyListType, std::string());
        if (object)
            object->node = root;
        else
            plist_free(root);
    }
    return object;
}

CFDataRef CFPropertyListCreateXMLData(CFAllocatorRef, CFPropertyListRef propertyList)
{
    const Object* object = asObject(propertyList);
    if (!object)
        return nullptr;
    std::string xml;
    // Strings and data are wrapped in a temporary node of their own type so libplist can write
    // them, and that node is freed afterwards.
    if (object->type == kPropertyListType) {
        xml = toXml(object->node);
    } else {
        plist_t node = object->type == kStringType ? plist_new_string(object->bytes.c_str())
                                                   : plist_new_data(object->bytes.data(), object->bytes.size());
        xml = toXml(node);
        plist_free(node);
    }
    // An empty result means the conversion failed, so it returns null rather than an empty data
    // object.
    if (xml.empty())
        return nullptr;
    // std::string keeps a NUL after its bytes, which is the NUL the header promises beyond the
    // data object's length.
    return reinterpret_cast<CFDataRef>(make(kDataType, std::move(xml)));
}

Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding)
{
    const Object* object = asType(string, kStringType);
    // The buffer needs room for the text plus its NUL: a 5-byte string needs a bufferSize of at
    // least 6.
    if (!object || !buffer || bufferSize <= 0 || object->bytes.size() + 1 > static_cast<size_t>(bufferSize))
        return 0;
    memcpy(buffer, object->bytes.c_str(), object->bytes.size() + 1);
    return 1;
}

const char* CFStringGetCStringPtr(CFStringRef string, CFStringEncoding)
{
    const Object* object = asType(string, kStringType);
    return object ? object->bytes.c_str() : nullptr;
}

// Counts bytes, so each byte of a multi-byte UTF-8 character counts once; 0 for anything that is
// not a string.
CFIndex CFStringGetLength(CFStringRef string)
{
    const Object* object = asType(string, kStringType);
    return object ? static_cast<CFIndex>(object->bytes.size()) : 0;
}

const uint8_t* CFDataGetBytePtr(CFDataRef data)
{
    const Object* object = asType(data, kDataType);
    return object ? reinterpret_cast<const uint8_t*>(object->bytes.data()) : nullptr;
}

CFIndex CFDataGetLength(CFDataRef data)
{
    const Object* object = asType(data, kDataType);
    return object ? static_cast<CFIndex>(object->bytes.size()) : 0;
}

CFTypeID CFGetTypeID(CFTypeRef ref)
{
    const Object* object = asObject(ref);
    return object ? object->type : 0;
}

CFTypeID CFStringGetTypeID(void) { return kStringType; }
CFTypeID CFDataGetTypeID(void) { return kDataType; }
CFTypeID CFPropertyListGetTypeID(void) { return kPropertyListType; }

CFTypeRef CFRetain(CFTypeRef ref)
{
    const Object* object = asObject(ref);
    // The count is atomic, so retains and releases made on different threads keep it exact.
    if (object)
        const_cast<Object*>(object)->refs.fetch_add(1);
    return ref;
}

void CFRelease(CFTypeRef ref)
{
    const Object* object = asObject(ref);
    // fetch_sub returns the count before the decrement, so only the call that takes it from 1 to 0
    // deletes the object.
    if (object && const_cast<Object*>(object)->refs.fetch_sub(1) == 1)
        delete object;
}

}  // extern "C"
