// Friends' display names from the friend property list.
#include "store/FriendNames.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace store;

namespace {

// Feeds the bytes through a QBuffer, so the reader takes the same QIODevice path a file would.
FriendNames namesFrom(const QByteArray& xml)
{
    QBuffer buffer;
    buffer.setData(xml);
    buffer.open(QIODevice::ReadOnly);
    return FriendNames::read(&buffer);
}

// Covers a number wrapped in whitespace, a number only as an integer, a number listed twice, one
// led by U+3000, a name as CDATA inside a nested array, and a number as the last element.
const QByteArray kList =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\"><array>\n"
    " <dict><key>uin</key><string>\n\t 10001 \r\n</string><key>nick</key><string>  Tom &amp; Jerry  </string></dict>\n"
    " <dict><key>uin</key><integer>20002</integer><key>nick</key><string>integer only</string></dict>\n"
    " <dict><string>30003</string><string>第一</string></dict>\n"
    " <dict><string>30003</string><string>第二</string></dict>\n"
    " <dict><string>\xe3\x80\x80"
    "50005</string><string>ideographic space</string></dict>\n"
    " <dict><string>60006</string><array><string><![CDATA[<b>嵌套</b>]]></string></array></dict>\n"
    " <string>40004</string>\n"
    "</array></plist>\n";

}  // namespace

// The name is the next string element after a string whose trimmed text equals the number,
// whatever keys or dicts surround it. Entities and CDATA are decoded, but the name itself is not
// trimmed.
TEST(FriendNames, TheStringAfterTheTrimmedNumberIsTheNameAsItStands)
{
    const FriendNames names = namesFrom(kList);
    ASSERT_TRUE(names.readable());
    const struct {
        const char* qq;
        const char* name;
    } cases[] = {
        {"10001", "  Tom & Jerry  "},  // blanks and control characters around the number match
        {"20002", "20002"},            // only an <integer>: no name
        {"30003", "第一"},             // the first match wins
        {"60006", "<b>嵌套</b>"},      // the next string in depth-first order, inside an array
        {"40004", "40004"},            // the last element has no name after it
        {"50005", "50005"},            // U+3000 is not trimmed
        {"1000", "1000"},              // no partial matches
        {"99999", "99999"},            // not listed
    };
    for (const auto& c : cases)
        EXPECT_EQ(names.nameOf(QString::fromUtf8(c.qq)), QString::fromUtf8(c.name)) << c.qq;
}

// Binary bytes, a list cut off after 300 bytes, and no bytes at all each leave the list
// unreadable. Every lookup then returns the number itself.
TEST(FriendNames, AListThatIsNotXmlGivesNumbers)
{
    for (const QByteArray& bytes :
         {QByteArray("bplist00\xd1\x01\x02", 11), QByteArray(kList).left(300), QByteArray()}) {
        const FriendNames names = namesFrom(bytes);
        EXPECT_FALSE(names.readable());
        EXPECT_EQ(names.nameOf("10001"), "10001");
    }
}

// friendNamesFile takes the first present file in the order .xms, .plist, manager file, and falls
// back to the manager path when none exists. Each file names the friend after itself, which shows
// which file GetQQName read.
TEST(FriendNames, ReadsTheConvertedFormFirstThenThePlistThenTheManagerFile)
{
    const struct {
        QStringList present;
        const char* chosen;
    } cases[] = {
        {{"QQFriendList.xms", "QQFriendList.plist", "QQFriendListManager"}, "QQFriendList.xms"},
        {{"QQFriendList.plist", "QQFriendListManager"}, "QQFriendList.plist"},
        {{"QQFriendListManager"}, "QQFriendListManager"},
        {{}, "QQFriendListManager"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString folder = dir.path() + "/";
        for (const QString& file : c.present) {
            const QByteArray xml =
                "<plist><array><string>10001</string><string>" + file.toUtf8() + "</string></array></plist>";
            testsupport::writeFile(folder + file, xml);
        }
        EXPECT_EQ(friendNamesFile(folder), folder + c.chosen);
        // With no file the chosen path cannot be read, so the number is the name.
        const QString expected = c.present.isEmpty() ? QString("10001") : QString(c.chosen);
        EXPECT_EQ(GetQQName(folder, "10001"), expected);
    }
}
