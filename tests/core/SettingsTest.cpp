// The settings file: matching, booleans, damaged files, atomic writes, Chinese paths and
// the transfer root folder.
#include "core/Settings.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using core::Settings;

namespace {
// Every test uses the same file name inside its own temporary folder.
QString file(const QTemporaryDir& dir) { return dir.filePath(QStringLiteral("VeskWX.Dat")); }
}  // namespace

TEST(Settings, SectionsAndKeysMatchWithoutRegardToCase)
{
    QTemporaryDir dir;
    // A lower-case section and an upper-case key in the file are found by the mixed-case names the
    // program uses.
    ASSERT_TRUE(testsupport::writeFile(file(dir), "[dirver_qq]\npath=/data/one\nLASTID=12345\n"));
    Settings s(file(dir));
    EXPECT_EQ(s.readString("Dirver_QQ", "Path", ""), "/data/one");
    EXPECT_EQ(s.readString("DIRVER_QQ", "LastID", ""), "12345");

    // Writing under another spelling replaces the value instead of adding a second key.
    ASSERT_TRUE(s.writeString("Dirver_QQ", "PATH", "/data/two"));
    Settings reread(file(dir));
    EXPECT_EQ(reread.readString("dirver_qq", "path", ""), "/data/two");
    QFile raw(file(dir));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // Counting /data/ shows that only one Path line remains after the write under PATH.
    EXPECT_EQ(QString::fromUtf8(raw.readAll()).count("/data/", Qt::CaseInsensitive), 1);
}

TEST(Settings, BooleansReadAsIntegers)
{
    struct Case {
        const char* stored;
        bool def;
        bool expected;
    };
    // Values are read as integers. Any nonzero number is true and 0 is false, with surrounding
    // spaces ignored. A word or an empty value gives the default, so yes reads true with default
    // true and false with default false.
    const Case cases[] = {
        {"1", false, true},  {"0", true, false},    {"2", false, true}, {"-1", false, true},
        {"yes", true, true}, {"yes", false, false}, {"", true, true},   {" 0 ", true, false},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        ASSERT_TRUE(testsupport::writeFile(file(dir), QByteArray("[Global_QQ]\nRemember=") + c.stored + "\n"));
        Settings s(file(dir));
        EXPECT_EQ(s.readBool("Global_QQ", "Remember", c.def), c.expected)
            << "stored \"" << c.stored << "\" default " << c.def;
    }
}

TEST(Settings, MissingFileGivesDefaultsAndFirstWriteCreatesIt)
{
    QTemporaryDir dir;
    // The subfolder does not exist yet. Reads give their defaults without creating anything, and
    // the first write creates both the folder and the file.
    const QString path = dir.filePath("sub/VeskWX.Dat");
    Settings s(path);
    EXPECT_EQ(s.readString("Dirver_QQ", "Path", "fallback"), "fallback");
    EXPECT_TRUE(s.readBool("Global_QQ", "Remember", true));
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_TRUE(s.writeBool("Global_QQ", "ShowHelp", true));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(Settings(path).readBool("Global_QQ", "ShowHelp", false));
}

TEST(Settings, GarbageLinesKeepTheRest)
{
    QTemporaryDir dir;
    // Undecodable bytes, lines without an equals sign, a key-less line and an unclosed section
    // header are skipped; Path and Remember are still read around them.
    ASSERT_TRUE(testsupport::writeFile(file(dir), "\xff\xfe garbage without equals\n"
                                                  "[Dirver_QQ]\n"
                                                  "this line is not a setting\n"
                                                  "Path=/data/kept\n"
                                                  "=value without key\n"
                                                  "[broken section\n"
                                                  "LastID=22222\n"
                                                  "[Global_QQ]\n"
                                                  "Remember=0\n"));
    Settings s(file(dir));
    EXPECT_EQ(s.readString("Dirver_QQ", "Path", ""), "/data/kept");
    EXPECT_FALSE(s.readBool("Global_QQ", "Remember", true));
    // Global is a different section from Global_QQ, so RecD is absent and the default comes back.
    EXPECT_EQ(s.readString("Global", "RecD", "default"), "default");

    // Writing keeps the readable settings.
    ASSERT_TRUE(s.writeString("Dirver_QQ", "LastID", "33333"));
    Settings reread(file(dir));
    EXPECT_EQ(reread.readString("Dirver_QQ", "Path", ""), "/data/kept");
    EXPECT_EQ(reread.readString("Dirver_QQ", "LastID", ""), "33333");
    EXPECT_FALSE(reread.readBool("Global_QQ", "Remember", true));
}

TEST(Settings, ChineseFolderPathReadsBackUnchanged)
{
    QTemporaryDir dir;
    const QString path = QStringLiteral("/home/用户/文档/QQRecList/8月18号的聊天记录");
    {
        Settings s(file(dir));
        ASSERT_TRUE(s.writeString("Dirver_QQ", "Path", path));
    }
    EXPECT_EQ(Settings(file(dir)).readString("Dirver_QQ", "Path", ""), path);
}

// A reader that opens the file at any moment while another object writes finds a whole
// file: the last key of every version is always present.
TEST(Settings, WritesReplaceTheFileWhole)
{
    QTemporaryDir dir;
    const QString path = file(dir);
    // Each version is over 200000 bytes, so a reader that caught a partly written file would fail
    // the size check below.
    const QString big(200000, QLatin1Char('x'));
    std::atomic<bool> done{false};
    std::thread writer([&] {
        Settings s(path);
        for (int i = 0; i < 60; ++i)
            s.writeString("ZZ_Last", "Marker", big + QString::number(i));
        done = true;
    });
    int reads = 0, whole = 0;
    while (!done) {
        QFile f(path);
        // Opening can fail at the moment the file is being replaced; the loop simply tries again.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = f.readAll();
        ++reads;
        // A whole file has the ZZ_Last section and the full 200000-character value.
        if (bytes.contains("[ZZ_Last]") && bytes.trimmed().size() > 200000)
            ++whole;
    }
    writer.join();
    ASSERT_GT(reads, 0);
    EXPECT_EQ(reads, whole);
    // Only the settings file may remain, so whatever the writes used while replacing the file must
    // be gone.
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList{"VeskWX.Dat"}) << "no temporary files are left behind";
    // The value from the last of the 60 writes, index 59, is the one that stays.
    EXPECT_EQ(Settings(path).readString("ZZ_Last", "Marker", ""), big + "59");
}

// A full disk: the write says it failed and the file keeps every earlier setting (it used
// to be replaced by an empty file while the write reported success).
TEST(Settings, AWriteOntoAFullDiskFailsAndKeepsTheFile)
{
    QTemporaryDir dir;
    Settings s(file(dir));
    ASSERT_TRUE(s.writeString("Dirver_QQ", "Path", QStringLiteral("/home/用户/记录")));
    QFile before(file(dir));
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray earlier = before.readAll();
    before.close();
    {
        // Inside this block, the FileSizeLimit of 8 stands in for a full disk, and the write must
        // return false.
        testsupport::FileSizeLimit full(8);
        EXPECT_FALSE(s.writeString("Dirver_QQ", "LastID", "10001"));
    }
    QFile after(file(dir));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // The bytes match those from before the failed write, and no extra file is left in the folder.
    EXPECT_EQ(after.readAll(), earlier);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"VeskWX.Dat"});
}

TEST(Settings, TransferRootGluesQQRecListOntoRecD)
{
    QTemporaryDir dir;
    {
        ASSERT_TRUE(testsupport::writeFile(file(dir), "[Global]\nRecD=/data\n"));
        // RecD and QQRecList are joined as plain text, so /data gives /dataQQRecList with no slash
        // added, while /data/ gives /data/QQRecList.
        EXPECT_EQ(core::transferRoot(Settings(file(dir))), "/dataQQRecList");
    }
    {
        ASSERT_TRUE(testsupport::writeFile(file(dir), "[Global]\nRecD=/data/\n"));
        EXPECT_EQ(core::transferRoot(Settings(file(dir))), "/data/QQRecList");
    }
    {
        ASSERT_TRUE(testsupport::writeFile(file(dir), "[Other]\nx=1\n"));
        const QString root = core::transferRoot(Settings(file(dir)));
        // With no RecD stored, defaultRecD is used; it ends in a slash, so the joined root has
        // one.
        EXPECT_EQ(root, core::defaultRecD() + "QQRecList");
        EXPECT_TRUE(core::defaultRecD().endsWith('/'));
    }
}

// Two programs with the file open at once: each write changes only its own key, so
// neither drops what the other wrote; and what was changed by hand is what reads give.
TEST(Settings, EveryWriteKeepsKeysWrittenMeanwhileByOthers)
{
    QTemporaryDir dir;
    // Two objects on one file stand for two programs. Each read sees the file as it is now, so
    // window sees the Path that other wrote.
    Settings window(file(dir));
    Settings other(file(dir));
    ASSERT_TRUE(window.writeBool("Global_QQ", "Remember", false));
    ASSERT_TRUE(other.writeString("Dirver_QQ", "Path", QStringLiteral("/home/用户/演示")));
    ASSERT_TRUE(other.writeString("Dirver_QQ", "LastID", "10001"));
    ASSERT_TRUE(window.writeString("Global_QQ", "ShowNotic", "digest"));
    EXPECT_EQ(window.readString("Dirver_QQ", "Path", ""), QStringLiteral("/home/用户/演示"));
    EXPECT_FALSE(other.readBool("Global_QQ", "Remember", true));

    // A hand edit replaces the whole file. Reads then give its values, and the next write by other
    // adds LastID without bringing back ShowNotic.
    ASSERT_TRUE(testsupport::writeFile(file(dir), "[Dirver_QQ]\nPath=/by/hand\n[Global_QQ]\nRemember=1\n"));
    EXPECT_EQ(window.readString("Dirver_QQ", "Path", ""), "/by/hand");
    EXPECT_EQ(window.readString("Dirver_QQ", "LastID", "none"), "none");
    ASSERT_TRUE(other.writeString("Dirver_QQ", "LastID", "20002"));
    const Settings reread(file(dir));
    EXPECT_EQ(reread.readString("Dirver_QQ", "Path", ""), "/by/hand");
    EXPECT_TRUE(reread.readBool("Global_QQ", "Remember", false));
    EXPECT_EQ(reread.readString("Global_QQ", "ShowNotic", "gone"), "gone") << "the hand edit removed it";
}

// Writers in two threads at once (as two programs would be): no key is lost.
TEST(Settings, SimultaneousWritersLoseNoKey)
{
    QTemporaryDir dir;
    constexpr int kKeys = 40;
    // Each thread writes 40 keys into its own section through its own Settings. Every key must
    // survive the other thread's writes.
    auto writeKeys = [&](const char* section) {
        Settings s(file(dir));
        for (int k = 0; k < kKeys; ++k)
            s.writeString(section, QStringLiteral("K%1").arg(k), QString::number(k));
    };
    std::thread first(writeKeys, "First");
    std::thread second(writeKeys, "Second");
    first.join();
    second.join();
    const Settings reread(file(dir));
    for (const char* section : {"First", "Second"})
        for (int k = 0; k < kKeys; ++k)
            EXPECT_EQ(reread.readInteger(section, QStringLiteral("K%1").arg(k), -1), k) << section << " K" << k;
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"VeskWX.Dat"});
}
