// The device object's file access against fakephone: listings, attributes, changes.
#include "DeviceTestBase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

using namespace testsupport;

namespace {

// The phone tree is built before the module starts. It holds a.db with 3 bytes, folders sub and
// QQ.app, and relative links linkdir to sub and linkfile to a.db.
class DeviceFilesTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        writePhoneFile(QStringLiteral("User/Applications/ABC/Documents/a.db"), "abc");
        ASSERT_TRUE(QDir().mkpath(phonePath(QStringLiteral("User/Applications/ABC/Documents/sub"))));
        ASSERT_TRUE(QDir().mkpath(phonePath(QStringLiteral("User/Applications/ABC/QQ.app"))));
        link(QStringLiteral("sub"), QStringLiteral("User/Applications/ABC/Documents/linkdir"));
        link(QStringLiteral("a.db"), QStringLiteral("User/Applications/ABC/Documents/linkfile"));
        // phoneOptions is called from SetUp, which runs after construction, so an override in a
        // derived fixture takes effect.
        ASSERT_TRUE(startModule(phoneOptions()));
        device_ = waitForDevice();
        ASSERT_NE(device_, nullptr);
        ASSERT_TRUE(device_->Connected());
    }

    virtual QStringList phoneOptions() const { return {}; }

    // The link target is stored as given, so it resolves relative to the link's own folder. A
    // failed ASSERT here returns only from this helper, not from the test.
    void link(const QString& target, const QString& name)
    {
        ASSERT_EQ(symlink(target.toUtf8().constData(), phonePath(name).toUtf8().constData()), 0);
    }

    TAMoblieDevice* device_ = nullptr;
};

const QString kDocuments = QStringLiteral("/User/Applications/ABC/Documents");
const QString kFailing = kDocuments + QStringLiteral("/a.db");

// The phone refuses the attributes of one file.
class DeviceFailureTest : public DeviceFilesTest {
protected:
    QStringList phoneOptions() const override { return {QStringLiteral("--fail-info"), kFailing}; }
};

}  // namespace

TEST_F(DeviceFilesTest, ListsFoldersAndFilesApartInTheServicesOrder)
{
    QStringList folders{QStringLiteral("kept")};
    // GetDirectories appends to Dest instead of replacing it, which is why "kept" stays first.
    // linkdir is listed as a folder and linkfile as a file, so links are sorted by what they point
    // to.
    EXPECT_EQ(device_->GetDirectories(kDocuments, folders), 0u);
    EXPECT_EQ(folders, (QStringList{QStringLiteral("kept"), QStringLiteral("linkdir"), QStringLiteral("sub")}))
        << "Dest is added to, and a link to a folder is a folder";
    QStringList files;
    EXPECT_EQ(device_->GetFiles(kDocuments, files), 0u);
    EXPECT_EQ(files, (QStringList{QStringLiteral("a.db"), QStringLiteral("linkfile")}));

    device_->setCurrentDirectory(QStringLiteral("/User/Applications"));
    QStringList relative;
    // A relative path is resolved against the current directory, so "ABC" here means
    // /User/Applications/ABC.
    EXPECT_EQ(device_->GetDirectories(QStringLiteral("ABC"), relative), 0u);
    EXPECT_EQ(relative, (QStringList{QStringLiteral("Documents"), QStringLiteral("QQ.app")}));

    QStringList none;
    EXPECT_NE(device_->GetFiles(QStringLiteral("/User/missing"), none), 0u) << "a folder that is not there";
    EXPECT_TRUE(none.isEmpty());
    ASSERT_TRUE(device_->DisConnect());
    QStringList unchanged{QStringLiteral("x")};
    // After DisConnect, listings return kDeviceCallUnavailable and leave Dest as it was.
    EXPECT_EQ(device_->GetDirectories(kDocuments, unchanged), kDeviceCallUnavailable);
    EXPECT_EQ(unchanged, QStringList{QStringLiteral("x")});
}

TEST_F(DeviceFilesTest, AttributesSizesAndKinds)
{
    qint64 size = -1;
    EXPECT_EQ(device_->GetFileSize(kDocuments + QStringLiteral("/a.db"), size), 0u);
    // a.db holds "abc", so its size is 3.
    EXPECT_EQ(size, 3);
    EXPECT_TRUE(device_->IsDirectory(kDocuments + QStringLiteral("/sub")));
    EXPECT_TRUE(device_->IsDirectory(kDocuments + QStringLiteral("/linkdir")));
    EXPECT_FALSE(device_->IsDirectory(kDocuments + QStringLiteral("/linkfile")));
    EXPECT_TRUE(device_->Exists(kDocuments + QStringLiteral("/a.db")));
    EXPECT_FALSE(device_->Exists(kDocuments + QStringLiteral("/none")));
    // A false from Exists still records the library's nonzero result.
    EXPECT_NE(device_->LastErrCode(), 0u) << "Exists keeps the library's answer";

    struct Case {
        const char* name;
        int type;
        const char* ifmt;
    };
    // IsDirectory follows links, as linkdir shows above. The kind queries report the link itself:
    // linkfile gives type 6 and S_IFLNK, not those of a.db.
    const Case cases[] = {{"/a.db", 1, "S_IFREG"}, {"/sub", 2, "S_IFDIR"}, {"/linkfile", 6, "S_IFLNK"}};
    for (const Case& c : cases) {
        const QString path = kDocuments + QLatin1String(c.name);
        int type = 0;
        QString ifmt;
        EXPECT_EQ(device_->GetFileType(path, type), 0u) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(device_->Get_st_ifmt(path, ifmt), 0u) << c.name;
        EXPECT_EQ(ifmt, QLatin1String(c.ifmt)) << c.name;
    }
    QStringList info;
    EXPECT_EQ(device_->GetFileInfo(kDocuments + QStringLiteral("/a.db"), info), 0u);
    EXPECT_EQ(infoValue(info, QStringLiteral("st_size")), QStringLiteral("3"));
    // The expected root is "/" for any path, including one that does not exist.
    EXPECT_EQ(device_->GetDirectoryRoot(QStringLiteral("/anything")), QStringLiteral("/"));
}

// A path whose attributes cannot be read is reported as a failure with the library's
// result, never as a file of size 0, an unknown kind or a shorter listing that looks whole.
TEST_F(DeviceFailureTest, AFailedAttributeOrListCallIsReportedAsAFailure)
{
    // The same checks run for a refused file and a missing one. Every attribute call must fail
    // with a nonzero result and leave its output arguments as they were.
    for (const QString& path : QStringList{kFailing, kDocuments + QStringLiteral("/none")}) {
        qint64 size = -1;
        bool folder = true;
        EXPECT_NE(device_->GetFileInfo(path, size, folder), 0u) << path.toStdString();
        EXPECT_EQ(size, -1) << "left as it was";
        EXPECT_TRUE(folder) << "left as it was";
        EXPECT_NE(device_->GetFileSize(path, size), 0u);
        int type = 0;
        EXPECT_NE(device_->GetFileType(path, type), 0u);
        EXPECT_EQ(type, 0);
        QString ifmt = QStringLiteral("kept");
        EXPECT_NE(device_->Get_st_ifmt(path, ifmt), 0u);
        EXPECT_EQ(ifmt, QStringLiteral("kept"));
        QStringList info;
        EXPECT_NE(device_->GetFileInfo(path, info), 0u);
        EXPECT_NE(device_->GetEntry(path).InfoError, 0u);
        EXPECT_FALSE(device_->IsDirectory(path));
        EXPECT_NE(device_->LastErrCode(), 0u) << "IsDirectory keeps the library's answer";
    }

    // The folder holding it lists the other entries, and says that one is unknown.
    QStringList files;
    // With a.db's attributes refused, the filtered listings still return the entries they could
    // sort but report a nonzero result, because a.db could be neither a file nor a folder.
    EXPECT_NE(device_->GetFiles(kDocuments, files), 0u);
    EXPECT_EQ(files, QStringList{QStringLiteral("linkfile")});
    QStringList folders;
    EXPECT_NE(device_->GetDirectories(kDocuments, folders), 0u);
    EXPECT_EQ(folders, (QStringList{QStringLiteral("linkdir"), QStringLiteral("sub")}));
    QVector<TDeviceEntry> entries;
    // GetEntries returns all four entries (a.db, linkdir, linkfile and sub) with one error field
    // for each, so only a.db carries the failure.
    EXPECT_EQ(device_->GetEntries(kDocuments, entries), 0u) << "the listing itself succeeded";
    ASSERT_EQ(entries.size(), 4);
    for (const TDeviceEntry& entry : entries)
        EXPECT_EQ(entry.InfoError != 0, entry.Name == QStringLiteral("a.db")) << entry.Name.toStdString();
    EXPECT_NE(device_->GetEntries(QStringLiteral("/User/missing"), entries), 0u);
    EXPECT_EQ(entries.size(), 4) << "a failed listing adds nothing";
}

TEST_F(DeviceFilesTest, SizesOfTwoGigabytesAndMoreAreKept)
{
    // 3221225472 is 3 × 1073741824 bytes, above the largest signed 32-bit value 2147483647. A size
    // that passed through 32 bits would not match.
    QFile big(phonePath(QStringLiteral("User/big.db")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(3221225472LL));  // sparse: costs no disk space
    big.close();
    qint64 size = 0;
    EXPECT_EQ(device_->GetFileSize(QStringLiteral("/User/big.db"), size), 0u);
    EXPECT_EQ(size, 3221225472LL);
}

TEST_F(DeviceFilesTest, CreatesRenamesAndDeletes)
{
    // Relative paths now resolve against /User. CreateDirectory also makes the missing parent
    // Work. Rename takes a relative source and an absolute target.
    device_->setCurrentDirectory(QStringLiteral("/User"));
    EXPECT_TRUE(device_->CreateDirectory(QStringLiteral("Work/Inner")));
    EXPECT_TRUE(QFileInfo(phonePath(QStringLiteral("User/Work/Inner"))).isDir());
    writePhoneFile(QStringLiteral("User/Work/Inner/f.txt"), "f");
    EXPECT_TRUE(device_->Rename(QStringLiteral("Work/Inner/f.txt"), QStringLiteral("/User/Work/g.txt")));
    EXPECT_TRUE(QFileInfo::exists(phonePath(QStringLiteral("User/Work/g.txt"))));
    EXPECT_FALSE(device_->Rename(QStringLiteral("Work/none"), QStringLiteral("Work/x")));

    // Without the recursive flag, DeleteDirectory refuses a folder that still holds entries and a
    // path that is a file.
    EXPECT_FALSE(device_->DeleteDirectory(QStringLiteral("Work"))) << "not empty";
    EXPECT_FALSE(device_->DeleteDirectory(QStringLiteral("Work/g.txt"))) << "not a folder";
    EXPECT_TRUE(device_->DeleteFile(QStringLiteral("/User/Work/g.txt")));
    EXPECT_FALSE(device_->DeleteFile(QStringLiteral("/User/Work/g.txt"))) << "gone already";
    writePhoneFile(QStringLiteral("User/Work/Inner/deep/h.txt"), "h");
    writePhoneFile(QStringLiteral("User/Work/top.txt"), "t");
    // The recursive delete removes nested files and folders under Work and leaves the rest of
    // /User alone. On a missing folder it still returns true.
    EXPECT_TRUE(device_->DeleteDirectory(QStringLiteral("Work"), true));
    EXPECT_FALSE(QFileInfo::exists(phonePath(QStringLiteral("User/Work"))));
    EXPECT_TRUE(QFileInfo::exists(phonePath(QStringLiteral("User/Applications/ABC/Documents/a.db"))));
    EXPECT_TRUE(device_->DeleteDirectory(QStringLiteral("Nothing"), true)) << "true in either case";
}

// A folder link met while deleting a tree is removed itself; its target keeps its files.
TEST_F(DeviceFilesTest, DeletingATreeNeverFollowsAFolderLink)
{
    writePhoneFile(QStringLiteral("User/Applications/ABC/Documents/sub/keep.txt"), "keep");
    writePhoneFile(QStringLiteral("User/Work/top.txt"), "t");
    // The relative target ../Applications/ABC/Documents/sub resolves from User/Work to the
    // fixture's sub folder, which now holds keep.txt.
    link(QStringLiteral("../Applications/ABC/Documents/sub"), QStringLiteral("User/Work/out"));
    EXPECT_TRUE(device_->DeleteDirectory(QStringLiteral("/User/Work"), true));
    EXPECT_FALSE(QFileInfo::exists(phonePath(QStringLiteral("User/Work"))));
    EXPECT_TRUE(QFileInfo::exists(phonePath(QStringLiteral("User/Applications/ABC/Documents/sub/keep.txt"))));

    // Deleting the link path itself recursively removes only the link. The folder it points to
    // keeps its files.
    EXPECT_TRUE(device_->DeleteDirectory(kDocuments + QStringLiteral("/linkdir"), true));
    EXPECT_FALSE(QFileInfo(phonePath(QStringLiteral("User/Applications/ABC/Documents/linkdir"))).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(phonePath(QStringLiteral("User/Applications/ABC/Documents/sub/keep.txt"))));
}
