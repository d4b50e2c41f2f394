// Running the property-list converter, and names from a binary friend list with and without
// the converter.
#include "StoreTestData.h"

#include "store/ContactCache.h"
#include "store/PlistConverter.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <plist/plist.h>

using namespace store;

namespace {

// A converter stand-in that records its arguments one a line and exits with 3.
struct RecordingConverter {
    // Owns the folder, so its removal at destruction deletes the script and the argument file.
    QTemporaryDir base;
    QString argsFile;
    // The script sits under the folder named by CommonProgramFiles, which is where Cbplist looks
    // for the converter. It prints each argument on its own line, so an argument with a blank or a
    // quote in it shows up as one line.
    RecordingConverter()
    {
        argsFile = base.filePath("args.txt");
        const QString script = base.path() + "/Apple/Apple Application Support/plutil";
        testsupport::writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + argsFile.toUtf8() + "'\nexit 3\n");
        // Owner read, write and execute only; without the execute bit the script could not be
        // started.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("CommonProgramFiles", base.path().toUtf8());
    }
    // Unsets the variable so later tests do not find this script.
    ~RecordingConverter() { qunsetenv("CommonProgramFiles"); }
};

// Writes the list as XML, then turns it into binary form with libplist, so the code under test
// receives a binary list. The buffer from plist_to_bin is freed once it has been copied.
QByteArray binaryFriendList()
{
    const char* xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><array>"
        "<dict><key>uin</key><string>10001</string><key>name</key><string>二进制 &amp; 名字</string></dict>"
        "</array></plist>";
    plist_t root = nullptr;
    plist_from_xml(xml, uint32_t(strlen(xml)), &root);
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bin, &length);
    const QByteArray bytes(bin, int(length));
    free(bin);
    plist_free(root);
    return bytes;
}

// Saves the contact cache and reads it back. The first cached friend's name shows which name the
// friend list supplied. Returns empty when the cache has no rows.
QString firstCachedName(storetest::Account& account)
{
    EXPECT_TRUE(SaveQQXml(account.store, account.state).ok());
    QVector<FriendRow> rows;
    QString error;
    EXPECT_TRUE(readContactCache(contactCacheFile(account.state), &rows, &error)) << error.toStdString();
    return rows.isEmpty() ? QString() : rows[0].name;
}

// One message of 10001, so the cache holds exactly this friend.
const char* const kOneFriend = "insert into tb_message values(10001, 1370000000, 0, 0, 'a', 1, '');";

}  // namespace

// Exit codes pass through unchanged. A program that cannot start, or one killed by a signal, gives
// -1.
TEST(RunAndWait, ReturnsTheExitCodeOrMinusOne)
{
    EXPECT_EQ(RunAndWait("/bin/sh", {"-c", "exit 7"}), 7);
    EXPECT_EQ(RunAndWait("/bin/sh", {"-c", "exit 0"}), 0);
    EXPECT_EQ(RunAndWait("/nonexistent/program", {}), -1);
    EXPECT_EQ(RunAndWait("/bin/sh", {"-c", "kill -9 $$"}), -1);

    QTemporaryDir dir;
    const QString marker = dir.filePath("ran");
    // An argument of kMaxCommandLine characters makes the command too long. The call gives -1, and
    // the missing marker shows the shell never ran.
    const QString tooLong(kMaxCommandLine, QLatin1Char('x'));
    EXPECT_EQ(RunAndWait("/bin/sh", {"-c", "touch '" + marker + "'", tooLong}), -1);
    EXPECT_FALSE(QFileInfo::exists(marker));
}

TEST(Cbplist, MissingConverterRunsNothing)
{
    QTemporaryDir empty;
    qputenv("CommonProgramFiles", empty.path().toUtf8());
    // With no converter in the folder the result is kConverterMissing and no output file appears.
    EXPECT_EQ(Cbplist(empty.filePath("in.plist"), empty.filePath("out.xms")), kConverterMissing);
    EXPECT_FALSE(QFileInfo::exists(empty.filePath("out.xms")));
    qunsetenv("CommonProgramFiles");
}

TEST(Cbplist, PassesPathsWithBlanksAndQuotesAsSeparateArguments)
{
    RecordingConverter converter;
    // The paths hold blanks, quotes and $(...) text. The recorded lines show each path arrived as
    // one literal argument.
    const QString in = "/tmp/数据 folder/it's \"QQ\".plist";
    const QString out = "/tmp/数据 folder/$(touch x) out.xms";
    // 3 is the recording script's exit code, handed back by Cbplist.
    EXPECT_EQ(Cbplist(in, out), 3);
    QFile args(converter.argsFile);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(args.readAll()),
              QStringList({"-convert", "xml1", in, "-s", "-o", out}).join('\n') + '\n');
}

// With no converter the binary list cannot be read, so the cached name falls back to the number.
TEST(Cbplist, ABinaryFriendListWithoutConverterGivesNumbers)
{
    QTemporaryDir empty;
    qputenv("CommonProgramFiles", empty.path().toUtf8());
    storetest::Account account(QString(storetest::kMessageTable) + kOneFriend);
    testsupport::writeFile(account.accountFolder + "QQFriendList.plist", binaryFriendList());
    EXPECT_EQ(firstCachedName(account), "10001");
    qunsetenv("CommonProgramFiles");
}

TEST(Cbplist, TheRealConverterTurnsABinaryFriendListIntoNames)
{
    const QString support = testsupport::binDir() + "/support";
    // Skipped unless the real converter was built beside the test binaries.
    if (!QFileInfo(support + "/Apple/Apple Application Support/plutil").isFile())
        GTEST_SKIP() << "plutil is not built into " << support.toStdString();
    qputenv("CommonProgramFiles", support.toUtf8());
    // Either source file name is converted, and the XML result is written as QQFriendList.xms in
    // the account folder.
    for (const char* file : {"QQFriendList.plist", "QQFriendListManager"}) {
        storetest::Account account(QString(storetest::kMessageTable) + kOneFriend);
        testsupport::writeFile(account.accountFolder + file, binaryFriendList());
        EXPECT_EQ(firstCachedName(account), QString::fromUtf8("二进制 & 名字")) << file;
        EXPECT_TRUE(QFileInfo::exists(account.accountFolder + "QQFriendList.xms"));
    }
    qunsetenv("CommonProgramFiles");
}
