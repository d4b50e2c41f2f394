// Names of later QQ versions: TEA and QQ's chaining mode around it, the protobuf friend list
// (QQFriendList_v3.plist encrypted, _v2 plain), tb_userSummary, the property list, in that
// order of preference; a list that cannot be read costs only its own names; group members
// named from tb_TroopMem where a message row has no name.
#include "StoreTestData.h"

#include "fixtures/Description.h"
#include "fixtures/FriendList.h"
#include "fixtures/Writer.h"
#include "store/AccountNicknames.h"
#include "store/ContactCache.h"
#include "store/Conversations.h"
#include "store/LaterFriendNames.h"
#include "store/QQTea.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace store;

namespace {

// Each case encrypts its 8-byte block under its 16-byte key with 32 cycles and compares the hex,
// then decrypts back to the plain block.
TEST(Tea, PublishedVectors)
{
    // Published TEA test vectors (32 cycles, big-endian words) from Simon Shepherd's TEA
    // page, as carried by Bouncy Castle's TEATest.java
    // (core/src/test/java/org/bouncycastle/crypto/test/TEATest.java).
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"00000000000000000000000000000000", "0000000000000000", "41ea3a0a94baa940"},
        {"00000000000000000000000000000000", "0102030405060708", "6a2f9cf3fccf3c55"},
        {"0123456712345678234567893456789A", "0000000000000000", "34e943b0900f5dcb"},
        {"0123456712345678234567893456789A", "0102030405060708", "773dc179878a81c0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cipher);
        const QByteArray key = QByteArray::fromHex(c.key), plain = QByteArray::fromHex(c.plain);
        // Single 8-byte blocks in and out; the last argument is the cycle count.
        std::uint8_t out[8], back[8];
        teaEncryptBlock(reinterpret_cast<const std::uint8_t*>(plain.constData()),
                        reinterpret_cast<const std::uint8_t*>(key.constData()), out, 32);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(out), 8).toHex(), QByteArray(c.cipher));
        teaDecryptBlock(out, reinterpret_cast<const std::uint8_t*>(key.constData()), back, 32);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(back), 8), plain);
    }
}

// Round trips every length from 0 to 24 under the default key, then checks that altered input, the
// wrong key or a short key are refused.
TEST(QQTea, RoundTripsEveryLengthAndRefusesWhatDoesNotCheck)
{
    const QByteArray key = defaultFriendListKey();
    for (int length = 0; length <= 24; ++length) {
        SCOPED_TRACE(length);
        QByteArray plain;
        for (int i = 0; i < length; ++i)
            plain += char(i * 37 + 5);
        const QByteArray cipher = qqTeaEncrypt(plain, key, QByteArrayLiteral("\x5a\x13\xe7"));
        EXPECT_EQ(cipher.size() % 8, 0);
        // The output is the input plus ten bytes, rounded up to whole blocks. Length 0 gives 17/8
        // = 2 blocks, 16 bytes; length 7 gives 24/8 = 3 blocks, 24 bytes; length 14 gives 31/8 = 3
        // blocks.
        EXPECT_EQ(cipher.size(), ((length + 10 + 7) / 8) * 8);
        QByteArray back;
        ASSERT_TRUE(qqTeaDecrypt(cipher, key, &back));
        EXPECT_EQ(back, plain);
        // Another key, a changed last byte or a cut file leaves the trailing zeros wrong.
        EXPECT_FALSE(qqTeaDecrypt(cipher, QByteArrayLiteral("QQFriendListSavf"), &back));
        // A refused decrypt leaves the output empty rather than partly filled.
        EXPECT_TRUE(back.isEmpty());
        QByteArray changed = cipher;
        changed[changed.size() - 1] = char(changed[changed.size() - 1] ^ 1);
        EXPECT_FALSE(qqTeaDecrypt(changed, key, &back));
        // Cutting 3 bytes leaves a length that is no multiple of 8.
        EXPECT_FALSE(qqTeaDecrypt(cipher.left(cipher.size() - 3), key, &back));
        // A 15-byte key is refused outright.
        EXPECT_FALSE(qqTeaDecrypt(cipher, key.left(15), &back));
    }
    // The chaining makes equal blocks encrypt differently.
    const QByteArray same(32, 'a');
    const QByteArray cipher = qqTeaEncrypt(same, key);
    // Under one key, the same input block would encrypt the same way block by block; the chaining
    // is what makes these two blocks differ.
    EXPECT_NE(cipher.mid(8, 8), cipher.mid(16, 8));
}

// Writes a protobuf list of three friends with the fixture writer and reads it back.
TEST(FriendListProto, ReadsFriendsAndRefusesWhatIsNotAList)
{
    fixtures::Account account;
    account.uin = QStringLiteral("730215864");
    fixtures::Friend a;
    a.uin = QStringLiteral("385920174");
    a.name = QStringLiteral("林晓");
    a.laterName = QStringLiteral("林晓（大学同学）");
    fixtures::Friend b;
    b.uin = QStringLiteral("603918275");
    b.name = QStringLiteral("何磊");
    fixtures::Friend notANumber;
    notANumber.uin = QStringLiteral("12ab");
    notANumber.name = QStringLiteral("x");
    account.friends = {a, b, notANumber};
    const QByteArray proto = fixtures::friendListProtoBytes(account);

    QHash<QString, QString> names;
    ASSERT_TRUE(readFriendListProto(proto, &names));
    // A friend with a later name is read by that name, not its plain one.
    EXPECT_EQ(names.value(QStringLiteral("385920174")), QStringLiteral("林晓（大学同学）"));
    EXPECT_EQ(names.value(QStringLiteral("603918275")), QStringLiteral("何磊"));
    EXPECT_EQ(names.size(), 2);  // a number that is not decimal is no friend

    struct Case {
        const char* what;
        QByteArray bytes;
    } bad[] = {
        {"cut", proto.left(proto.size() - 3)},
        {"a length past the end", QByteArrayLiteral("\x12\x7f\x0a\x01")},
        {"a group field", QByteArrayLiteral("\x13\x14")},
        {"field zero", QByteArrayLiteral("\x02\x00")},
        {"a varint without end", QByteArray(12, char(0xff))},
        {"an XML property list", QByteArrayLiteral("<?xml version=\"1.0\"?><plist><dict/></plist>")},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.what);
        // A stale entry goes in before each call, so the check shows that a refused input clears
        // the output map.
        names.insert(QStringLiteral("1"), QStringLiteral("stale"));
        EXPECT_FALSE(readFriendListProto(c.bytes, &names));
        EXPECT_TRUE(names.isEmpty());
    }
}

// An account whose friends 10001..10004 each have messages; 10001..10003 in the property
// list, 10002..10004 in tb_userSummary, 10003 and 10004 in the protobuf lists written per case.
const char* const kNamesSql =
    "create table tb_c2cTables(uin text);"
    "create table tb_c2cMsg_10001(uin integer, time integer, type integer, flag integer, content text, msgId "
    "integer, picUrl text);"
    "create table tb_c2cMsg_10002 as select * from tb_c2cMsg_10001;"
    "create table tb_c2cMsg_10003 as select * from tb_c2cMsg_10001;"
    "create table tb_c2cMsg_10004 as select * from tb_c2cMsg_10001;"
    "create table tb_c2cMsg_10005 as select * from tb_c2cMsg_10001;"
    "insert into tb_c2cMsg_10001 values(10001,100,0,1,'a',1,null);"
    "insert into tb_c2cMsg_10002 values(10002,200,0,1,'b',2,null);"
    "insert into tb_c2cMsg_10003 values(10003,300,0,1,'c',3,null);"
    "insert into tb_c2cMsg_10004 values(10004,400,0,1,'d',4,null);"
    "insert into tb_c2cMsg_10005 values(10005,500,0,1,'e',5,null);"
    "create table tb_userSummary(uin integer, nick text, remark text, showName text);"
    "insert into tb_userSummary values(10002,'nick2','',''),(10003,'nick3','remark3',''),"
    "(10004,'nick4',' ','show4');";

const char* const kPropertyList =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>FriendList</key><array>"
    "<dict><key>uin</key><string>10001</string><key>nick</key><string>plist1</string></dict>"
    "<dict><key>uin</key><string>10002</string><key>nick</key><string>plist2</string></dict>"
    "<dict><key>uin</key><string>10003</string><key>nick</key><string>plist3</string></dict>"
    "</array></dict></plist>";

QByteArray protoList(const char* name3, const char* name4)
{
    fixtures::Account account;
    account.uin = QStringLiteral("12345");
    fixtures::Friend f3, f4;
    f3.uin = QStringLiteral("10003");
    f3.name = QString::fromUtf8(name3);
    f4.uin = QStringLiteral("10004");
    f4.name = QString::fromUtf8(name4);
    account.friends = {f3, f4};
    return fixtures::friendListProtoBytes(account);
}

// Builds the contact cache and returns names ordered by number. QMap sorts the number strings, all
// five digits long, so the order is 10001 to 10005.
QStringList listedNames(storetest::Account& account)
{
    QString error;
    EXPECT_TRUE(SaveQQXml(account.store, account.store.account).ok());
    QVector<FriendRow> rows;
    EXPECT_TRUE(readContactCache(contactCacheFile(account.store.account), &rows, &error));
    QMap<QString, QString> byNumber;
    for (const FriendRow& r : rows)
        byNumber.insert(r.qq, r.name);
    return byNumber.values();
}

// Precedence, from the expectations: 10001 is only in the property list, and 10002's
// tb_userSummary nick beats it. 10003 and 10004 take a readable protobuf list, v3 before v2.
// Without one, 10003's remark beats its nick, and 10004's showName is used because its remark is
// blank. 10005, in no source, keeps its number.
TEST(LaterNames, EachFriendTakesTheFirstSourceThatNamesIt)
{
    const QByteArray key = defaultFriendListKey();
    // v3 is encrypted under the default key; v2 is the same kind of list unencrypted.
    const QByteArray v3 = qqTeaEncrypt(protoList("v3-3", "v3-4"), key);
    const QByteArray v2 = protoList("v2-3", "v2-4");
    struct Case {
        const char* what;
        QByteArray v3;  // empty: no file
        QByteArray v2;
        QByteArray setKey;  // the session's key (empty: the default)
        QStringList names;  // 10001..10005
    } cases[] = {
        {"all sources", v3, v2, {}, {"plist1", "nick2", "v3-3", "v3-4", "10005"}},
        {"v2 only", {}, v2, {}, {"plist1", "nick2", "v2-3", "v2-4", "10005"}},
        {"no protobuf list", {}, {}, {}, {"plist1", "nick2", "remark3", "show4", "10005"}},
        {"v3 cut short", v3.left(v3.size() - 8), v2, {}, {"plist1", "nick2", "v2-3", "v2-4", "10005"}},
        {"v3 of another key", v3, {}, QByteArrayLiteral("0123456789abcdef"),
         {"plist1", "nick2", "remark3", "show4", "10005"}},
        {"v3 not encrypted", v2, {}, {}, {"plist1", "nick2", "remark3", "show4", "10005"}},
        {"foreign v3 and v2", QByteArray(64, 'x'), QByteArrayLiteral("bplist00\x01\x02"), {},
         {"plist1", "nick2", "remark3", "show4", "10005"}},
        {"v3 under the key set", qqTeaEncrypt(protoList("k3", "k4"), QByteArrayLiteral("0123456789abcdef")), {},
         QByteArrayLiteral("0123456789abcdef"), {"plist1", "nick2", "k3", "k4", "10005"}},
    };
    // A cut or unencrypted v3 fails and falls back to v2 when present, else to tb_userSummary. A
    // v3 under the default key fails once the session key is set to another, and succeeds when
    // encrypted under that key.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        storetest::Account account(QString::fromLatin1(kNamesSql));
        testsupport::writeFile(account.accountFolder + "QQFriendList.plist", kPropertyList);
        if (!c.v3.isEmpty())
            testsupport::writeFile(account.accountFolder + "QQFriendList_v3.plist", c.v3);
        if (!c.v2.isEmpty())
            testsupport::writeFile(account.accountFolder + "QQFriendList_v2.plist", c.v2);
        if (!c.setKey.isEmpty())
            account.store.friendListKey = c.setKey;
        EXPECT_EQ(listedNames(account), c.names);
        account.store.UniC1.close();
    }
}

// A row's own name stays. An empty or null name takes the Nick that tb_TroopMem gives the sender
// in the same group.
TEST(LaterNames, GroupMembersWithoutANameInTheRowAreNamedFromTbTroopMem)
{
    storetest::Account account(QStringLiteral(
        "create table tb_c2cTables(uin text);"
        "create table tb_troop_new(groupCode integer, groupName text);"
        "insert into tb_troop_new values(555,'g');"
        "create table tb_TroopMsg_555(MsgTime integer, sMsgType integer, strMsg text, SendUin integer, "
        "nickName text, msgId integer);"
        "insert into tb_TroopMsg_555 values(1,0,'a',10001,'row name',1),(2,0,'b',10002,'',2),"
        "(3,0,'c',10003,null,3),(4,0,'d',10004,'',4);"
        "create table tb_TroopMem(GroupCode integer, MemUin integer, Nick text);"
        "insert into tb_TroopMem values(555,10001,'member1'),(555,10002,'member2'),(556,10003,'other group'),"
        "(555,10004,'  ');"));
    RecordStore& s = account.store;
    EXPECT_TRUE(s.account.troopMemberTable);
    ASSERT_TRUE(showGroupConversation(s, s.account.generation, QStringLiteral("555")));
    const ResultTable& t = s.UniQ5.result();
    QStringList nicks;
    for (int r = 0; r < t.rowCount(); ++r)
        nicks << t.text(r, t.columnIndex(QStringLiteral("nickName")));
    // 10002's empty name becomes member2. 10003 is listed only under group 556, so it stays empty,
    // and 10004's blank Nick also gives an empty name.
    EXPECT_EQ(nicks, (QStringList{"row name", "member2", "", ""}));
    s.UniC1.close();
}

// Shows group 555 and returns its sender names in row order.
QStringList groupNicks(RecordStore& s)
{
    EXPECT_TRUE(showGroupConversation(s, s.account.generation, QStringLiteral("555")));
    const ResultTable& t = s.UniQ5.result();
    QStringList nicks;
    for (int r = 0; r < t.rowCount(); ++r)
        nicks << t.text(r, t.columnIndex(QStringLiteral("nickName")));
    return nicks;
}

// Senders 10001..10005: the row names 10001, tb_TroopMem 10002; QQ_Group_CFG.db, written per
// case, may name 10002..10005 by strNick or strRemark.
TEST(LaterNames, GroupSettingsDatabaseNamesWhoTheRowAndTbTroopMemDoNot)
{
    const QString sql = QStringLiteral(
        "create table tb_c2cTables(uin text);"
        "create table tb_troop_new(groupCode integer, groupName text);"
        "insert into tb_troop_new values(555,'g');"
        "create table tb_TroopMsg_555(MsgTime integer, sMsgType integer, strMsg text, SendUin integer, "
        "nickName text, msgId integer);"
        "insert into tb_TroopMsg_555 values(1,0,'a',10001,'row',1),(2,0,'b',10002,'',2),(3,0,'c',10003,null,3),"
        "(4,0,'d',10004,'',4),(5,0,'e',10005,'',5);"
        "create table tb_TroopMem(GroupCode integer, MemUin integer, Nick text);"
        "insert into tb_TroopMem values(555,10002,'member2');");
    const QByteArray fullTable =
        "create table tb_troopRemarkNew(strNick text, groupCode integer, MemberUin integer, strRemark text, "
        "PhoneNumber text);"
        "insert into tb_troopRemarkNew values('cfg1',555,10001,'',''),('cfg2',555,10002,'',''),"
        "('cfg3',555,10003,'remark3',''),(' ',555,10004,'remark4',''),('other',556,10005,'','');";
    struct Case {
        const char* what;
        QByteArray cfgSql;    // empty: no database file
        QByteArray rawBytes;  // written instead when not empty
        QStringList nicks;
        bool attached;
    } cases[] = {
        {"no settings database", {}, {}, {"row", "member2", "", "", ""}, false},
        {"nick, else remark, of this group only", fullTable, {}, {"row", "member2", "cfg3", "remark4", ""}, true},
        {"a table without the remark column",
         "create table tb_troopRemarkNew(strNick text, groupCode integer, MemberUin integer);"
         "insert into tb_troopRemarkNew values('cfg3',555,10003);",
         {},
         {"row", "member2", "", "", ""},
         false},
        {"not a database", {}, QByteArray(4096, 'x'), {"row", "member2", "", "", ""}, false},
    };
    // With the full table, 10001 and 10002 keep their row and tb_TroopMem names over cfg1 and
    // cfg2. 10003 takes its strNick, and 10004's blank strNick yields its strRemark. 10005 is
    // listed only under group 556 and stays empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        storetest::Account account(sql);
        const QString cfg = account.accountFolder + QStringLiteral("QQ_Group_CFG.db");
        QString error;
        if (!c.cfgSql.isEmpty()) {
            ASSERT_TRUE(testsupport::execSql(cfg, QString::fromUtf8(c.cfgSql), &error)) << error.toStdString();
        }
        if (!c.rawBytes.isEmpty())
            testsupport::writeFile(cfg, c.rawBytes);
        RecordStore& s = account.store;
        // openAccount runs after the settings file has been written or left out.
        ASSERT_EQ(openAccount(s, account.dataFolder, QStringLiteral("12345"), &error), OpenResult::Ok);
        // Attached only when the file opens as a database whose table has the remark column. A
        // missing column or a non-database file leaves it off, with no names taken from it.
        EXPECT_EQ(s.account.groupConfigNames, c.attached);
        // Whatever the settings database holds, the conversation itself is read.
        EXPECT_EQ(groupNicks(s), c.nicks);
        s.UniC1.close();
    }
}

// Writes a data folder with three accounts, one with a blank nickname and one left out of the
// accounts archive, then reads nicknames from the archive written.
TEST(AccountNicknames, FromTheAccountsManagerArchive)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    fixtures::DataFolder folder;
    fixtures::Account a, b, c;
    a.uin = QStringLiteral("730215864");
    a.nickname = QStringLiteral("小林 <&>");
    b.uin = QStringLiteral("12345");
    b.nickname = QStringLiteral("   ");  // blank: no nickname
    c.uin = QStringLiteral("67890");     // not listed
    folder.accounts = {a, b, c};
    QString error;
    ASSERT_TRUE(fixtures::writeDataFolder(folder, data, &error)) << error.toStdString();
    const QHash<QString, QString> names = accountNicknames(data);
    EXPECT_EQ(names.value(QStringLiteral("730215864")), QStringLiteral("小林 <&>"));
    // Only one account is named: the blank nickname is dropped, and a nickname with markup
    // characters is kept as written.
    EXPECT_EQ(names.size(), 1);

    QFile archive(data + "/contents/QQAccountsManager");
    ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
    const QByteArray binary = archive.readAll();
    // An XML form of the same archive reads alike; anything else gives no names.
    const QByteArray xml =
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>$objects</key><array><string>$null</string>"
        "<dict><key>_uin</key><integer>555</integer><key>_nick</key><dict><key>CF$UID</key><integer>2</integer>"
        "</dict></dict><string>五五五</string></array></dict></plist>";
    struct Case {
        const char* what;
        QByteArray bytes;
        int count;
    } cases[] = {
        {"XML archive", xml, 1},
        {"empty", {}, 0},
        {"not a property list", QByteArray(100, 'q'), 0},
        {"a property list of another shape", "<?xml version=\"1.0\"?><plist><array><string>x</string></array></plist>", 0},
        {"a cut binary archive", binary.left(40), 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The XML archive gives one name; empty, foreign or cut input gives none, including a
        // binary archive cut to 40 bytes.
        EXPECT_EQ(readAccountNicknames(k.bytes).size(), k.count);
    }
    // In the keyed archive, _nick holds CF$UID 2, a reference to index 2 of $objects, the string
    // after the $null placeholder and the account's dictionary.
    EXPECT_EQ(readAccountNicknames(xml).value(QStringLiteral("555")), QStringLiteral("五五五"));
    // A folder that does not exist gives an empty map.
    EXPECT_TRUE(accountNicknames(dir.filePath(QStringLiteral("nowhere"))).isEmpty());
}

}  // namespace
