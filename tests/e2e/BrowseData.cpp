/*
 * Builds the twoAccounts data folder from small literal helpers: a generation-1 account with a
 * binary friend list, two friends and two groups (one without a tb_troop row), and a generation-2
 * account with an XML friend list, one friend and two groups (one without a message table). All
 * times are offsets from one base second, so the order of chats and groups follows from the
 * offsets alone.
 */
#include "BrowseData.h"

#include "BrowseWindow.h"
#include "fixtures/Content.h"

namespace browsetest {
namespace {
// Every message time is kT plus seconds, so the newest friend chat is 李四 (kT+3660 against 张三's
// kT+120) and the newest group is 同学群 (kT+7260 against kT).
constexpr qint64 kT = 1370000000;  // 2013-05-31 11:33:20 UTC

// The uin is plain digits and is read as Latin-1; the display name is UTF-8 because it holds
// Chinese text.
fixtures::Friend person(const char* uin, const char* name)
{
    fixtures::Friend f;
    f.uin = QString::fromLatin1(uin);
    f.name = QString::fromUtf8(name);
    return f;
}

// Same conversion as person, for a group code and name.
fixtures::Group group(const char* code, const char* name)
{
    fixtures::Group g;
    g.code = QString::fromLatin1(code);
    g.name = QString::fromUtf8(name);
    return g;
}
}  // namespace

fixtures::DataFolder twoAccounts()
{
    using namespace fixtures;
    Account one;
    one.uin = QString::fromLatin1(kGen1);
    one.generation = 1;
    one.friendListForm = FriendListForm::BinaryPlist;
    Friend zhang = person("20001", "张三");
    zhang.messages = {message(kT, kind::Text, flag::Sent, QStringLiteral("你好")),
                      message(kT + 60, kind::Picture, flag::Received, imgContent(QStringLiteral("PIC1"))),
                      message(kT + 120, kind::Voice, flag::Sent, voiceContent(QStringLiteral("v1"), 2))};
    Friend li = person("20002", "李四");
    li.messages = {message(kT + 3600, kind::VideoCall, flag::Received, QStringLiteral("abc")),
                   message(kT + 3660, 5, 2, QStringLiteral("xyz"))};
    one.friends = {zhang, li};
    Group classmates = group("300001", "同学群");
    classmates.messages = {
        groupMessage(kT + 7200, kind::Text, QStringLiteral("20001"), QStringLiteral("张三"), QStringLiteral("大家好")),
        groupMessage(kT + 7260, kind::Text, QStringLiteral("20002"), QStringLiteral("李四"), QStringLiteral("你好"))};
    // An empty name, together with troopRow false below, gives a group known only by its code.
    Group unnamed = group("300002", "");
    unnamed.troopRow = false;
    unnamed.messages = {
        groupMessage(kT, kind::Text, QStringLiteral("20001"), QStringLiteral("张三"), QStringLiteral("早"))};
    one.groups = {classmates, unnamed};

    Account two;
    two.uin = QString::fromLatin1(kGen2);
    two.generation = 2;
    two.friendListForm = FriendListForm::XmlPlist;
    Friend wang = person("20003", "王五");
    wang.messages = {message(kT, kind::Text, flag::Received, QStringLiteral("在吗"))};
    two.friends = {wang};
    Group weekend = group("400001", "周末群");
    weekend.messages = {
        groupMessage(kT, kind::Text, QStringLiteral("20003"), QStringLiteral("王五"), QStringLiteral("打球"))};
    Group empty = group("400002", "空群");
    // With messageTable false the group gets no message table, unlike 周末群, which has one.
    empty.messageTable = false;
    two.groups = {weekend, empty};

    DataFolder data;
    data.accounts = {one, two};
    return data;
}

}  // namespace browsetest
