// The CoreFoundation-like library: string objects and the two property-list functions.
#include "mobiledevice/CoreFoundation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(CoreFoundationTest, StringObjectsHoldTheirTextAndCountReferences)
{
    // The text has 14 characters. A 32-byte buffer holds them plus the NUL, while a 14-byte buffer
    // leaves no room for the NUL, so the copy fails.
    CFStringRef s = CFStringCreateWithCString(nullptr, "com.apple.afc2", 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(CFGetTypeID(s), CFStringGetTypeID());
    EXPECT_EQ(CFStringGetLength(s), 14);
    char buffer[32];
    ASSERT_TRUE(CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8));
    EXPECT_STREQ(buffer, "com.apple.afc2");
    char small[14];
    EXPECT_FALSE(CFStringGetCString(s, small, sizeof small, kCFStringEncodingUTF8)) << "no room for the NUL";
    // CFRetain returns the same object. After one release, one reference remains and the text is
    // still readable; the second release drops it.
    EXPECT_EQ(CFRetain(s), s);
    CFRelease(s);
    EXPECT_STREQ(CFStringGetCStringPtr(s, 0), "com.apple.afc2") << "one reference is left";
    CFRelease(s);

    // A null C string gives no object at all.
    EXPECT_EQ(CFStringCreateWithCString(nullptr, nullptr, 0), nullptr);
    const int notAnObject[8] = {};
    // Zeroed memory is not taken for an object: its type id is 0 and no text pointer is returned.
    EXPECT_EQ(CFGetTypeID(notAnObject), 0u);
    EXPECT_EQ(CFStringGetCStringPtr(reinterpret_cast<CFStringRef>(notAnObject), 0), nullptr);
}

TEST(CoreFoundationTest, PropertyListsGoToObjectsAndBackToXml)
{
    const char* xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist "
        "version=\"1.0\"><dict><key>Name</key><string>QQ</string><key>Count</key><integer>3</integer></dict></plist>\n";
    CFStringRef error = nullptr;
    // On success the error stays null. The result reports CFPropertyListGetTypeID() and not a
    // dictionary-specific id.
    CFPropertyListRef list = CFPropertyListCreateFromXMLData(nullptr, xml, kCFPropertyListImmutable, &error);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(CFGetTypeID(list), CFPropertyListGetTypeID());

    CFDataRef data = CFPropertyListCreateXMLData(nullptr, list);
    ASSERT_NE(data, nullptr);
    const std::string back(reinterpret_cast<const char*>(CFDataGetBytePtr(data)), CFDataGetLength(data));
    EXPECT_NE(back.find("<key>Name</key>"), std::string::npos);
    EXPECT_NE(back.find("<integer>3</integer>"), std::string::npos);
    // The byte after the reported length is a NUL, which lets the same bytes be passed back below
    // as a C string.
    EXPECT_EQ(CFDataGetBytePtr(data)[CFDataGetLength(data)], 0) << "the bytes end in a NUL";

    CFPropertyListRef again =
        CFPropertyListCreateFromXMLData(nullptr, reinterpret_cast<const char*>(CFDataGetBytePtr(data)), 0, nullptr);
    ASSERT_NE(again, nullptr);
    CFDataRef data2 = CFPropertyListCreateXMLData(nullptr, again);
    // Parsing the output and serialising it again gives identical text, so the round trip is
    // stable.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(data2)), CFDataGetLength(data2)), back);
    CFRelease(data2);
    CFRelease(again);
    CFRelease(data);
    CFRelease(list);
}

TEST(CoreFoundationTest, StringAndDataRootsBecomeStringAndDataObjects)
{
    // The root element sets the result type: a <string> root gives a string object, and a <data>
    // root gives a data object whose four base64 characters decode to 3 bytes.
    CFPropertyListRef s =
        CFPropertyListCreateFromXMLData(nullptr, "<plist version=\"1.0\"><string>abc</string></plist>", 0, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(CFGetTypeID(s), CFStringGetTypeID());
    EXPECT_STREQ(CFStringGetCStringPtr(static_cast<CFStringRef>(s), 0), "abc");
    CFPropertyListRef d =
        CFPropertyListCreateFromXMLData(nullptr, "<plist version=\"1.0\"><data>AAEC</data></plist>", 0, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(CFGetTypeID(d), CFDataGetTypeID());
    EXPECT_EQ(CFDataGetLength(static_cast<CFDataRef>(d)), 3);
    CFRelease(s);
    CFRelease(d);
}

TEST(CoreFoundationTest, TextThatIsNoPropertyListGivesNullAndAReason)
{
    // Empty text, text that is not XML, and a dict whose key has no value each return null along
    // with a non-empty error string that the caller releases.
    for (const char* bad : {"", "not xml at all", "<plist><dict><key>x</key></plist>"}) {
        CFStringRef error = nullptr;
        EXPECT_EQ(CFPropertyListCreateFromXMLData(nullptr, bad, 0, &error), nullptr) << bad;
        ASSERT_NE(error, nullptr) << bad;
        EXPECT_GT(CFStringGetLength(error), 0);
        CFRelease(error);
    }
    // Null input with no error pointer returns null without writing an error, and serialising a
    // null list gives null data.
    EXPECT_EQ(CFPropertyListCreateFromXMLData(nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(CFPropertyListCreateXMLData(nullptr, nullptr), nullptr);
}
