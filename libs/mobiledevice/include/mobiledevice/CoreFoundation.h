/* The CoreFoundation-like library (libCoreFoundation.so): reference-counted string, data
 * and property-list objects. Three functions are what the viewer's binding resolves; the
 * rest is what the device library and the binding use to read objects back.
 * Strings hold 8-bit text as given (ASCII or UTF-8); their length is counted in bytes. */
#ifndef CHATVANE_MOBILEDEVICE_COREFOUNDATION_H
#define CHATVANE_MOBILEDEVICE_COREFOUNDATION_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define CF_EXPORT __declspec(dllexport)
#else
#define CF_EXPORT __attribute__((visibility("default")))
#endif

typedef const void* CFTypeRef;
typedef const void* CFAllocatorRef; /* ignored: objects always use the C heap */
typedef const struct __CFString* CFStringRef;
typedef const struct __CFData* CFDataRef;
typedef CFTypeRef CFPropertyListRef;
typedef uint32_t CFStringEncoding;
typedef uint32_t CFTypeID;
typedef long CFIndex;
typedef unsigned char Boolean;

enum { kCFStringEncodingASCII = 0x0600, kCFStringEncodingUTF8 = 0x08000100 };

typedef enum {
    kCFPropertyListImmutable = 0,
    kCFPropertyListMutableContainers = 1,
    kCFPropertyListMutableContainersAndLeaves = 2
} enum_CFPropertyListMutabilityOptions;

/* A new string object holding the bytes of cStr up to its NUL. Any encoding is taken as
 * an ASCII-compatible 8-bit text. Null when cStr is null. */
CF_EXPORT CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char* cStr, CFStringEncoding encoding);

/* Parses an XML (or binary) property list given as NUL-terminated text. A string root
 * gives a string object, a data root a data object, anything else a property-list object.
 * On failure returns null and, when errorString is not null, stores a new string object
 * with the reason there (release it). */
CF_EXPORT CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef allocator, const char* xmlData,
                                                            uint32_t optionFlags, CFStringRef* errorString);

/* The XML form of a string, data or property-list object, as a new data object whose
 * bytes end with a NUL (not counted in its length). Null for anything else. */
CF_EXPORT CFDataRef CFPropertyListCreateXMLData(CFAllocatorRef allocator, CFPropertyListRef propertyList);

/* Copies the text with a NUL into buffer. False (buffer untouched) when the object is not
 * a string or the text and its NUL do not fit. */
CF_EXPORT Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);
/* The string's own NUL-terminated text, valid while the object lives; null if not a string. */
CF_EXPORT const char* CFStringGetCStringPtr(CFStringRef string, CFStringEncoding encoding);
CF_EXPORT CFIndex CFStringGetLength(CFStringRef string);

CF_EXPORT const uint8_t* CFDataGetBytePtr(CFDataRef data);
CF_EXPORT CFIndex CFDataGetLength(CFDataRef data);

/* 0 for null, or for an object this library did not make (objects carry a tag). */
CF_EXPORT CFTypeID CFGetTypeID(CFTypeRef object);
CF_EXPORT CFTypeID CFStringGetTypeID(void);
CF_EXPORT CFTypeID CFDataGetTypeID(void);
CF_EXPORT CFTypeID CFPropertyListGetTypeID(void); /* dictionaries, arrays, numbers, ... */

CF_EXPORT CFTypeRef CFRetain(CFTypeRef object);
CF_EXPORT void CFRelease(CFTypeRef object);

#ifdef __cplusplus
}
#endif

#endif
