// Texts in a phone's answers are read by their length, so a NUL byte inside one does not
// stop the program (libplist's own string getter asserts on it).
#include "PlistText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {
using Plist = std::unique_ptr<void, void (*)(plist_t)>;

Plist parse(const std::string& xml)
{
    plist_t root = nullptr;
    plist_from_memory(xml.data(), static_cast<uint32_t>(xml.size()), &root);
    return Plist(root, plist_free);
}
}  // namespace

TEST(PlistText, AStringWithANulByteIsReadUpToItsLength)
{
    std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><string>iPhone?name</string></plist>";
    xml[xml.find('?', 30)] = '\0';
    const Plist root = parse(xml);
    ASSERT_NE(root.get(), nullptr);
    const std::string text = mobiledevice::plistText(root.get());
    EXPECT_EQ(text.size(), 11u);
    EXPECT_EQ(std::string(text.c_str()), "iPhone");  // what a C-string consumer sees
}

TEST(PlistText, ReadsPlainAndEmptyStrings)
{
    const Plist plain = parse("<?xml version=\"1.0\"?><plist version=\"1.0\"><string>我的 iPhone</string></plist>");
    const Plist empty = parse("<?xml version=\"1.0\"?><plist version=\"1.0\"><string></string></plist>");
    ASSERT_NE(plain.get(), nullptr);
    ASSERT_NE(empty.get(), nullptr);
    EXPECT_EQ(mobiledevice::plistText(plain.get()), "我的 iPhone");
    EXPECT_EQ(mobiledevice::plistText(empty.get()), "");
}
