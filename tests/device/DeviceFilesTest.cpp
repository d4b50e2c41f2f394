// The device object's file access against fakephone: listings, attributes, changes.
#include "DeviceTestBase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

using namespace testsupport;

namespace {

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
        ASSERT_TRUE(startModule());
        device_ = waitForDevice();
        ASSERT_NE(device_, nullptr);
        ASSERT_TRUE(device_->Connected());
    }

    void link(const QString& target, const QString& name)
    {
        ASSERT_EQ(symlink(target.toUtf8().constData(), phonePath(name).toUtf8().constData()), 0);
    }

    TAMoblieDevice* device_ = nullptr;
};

const QString kDocuments = QStringLiteral("/User/Applications/ABC/Documents");

}  // namespace

TEST_F(DeviceFilesTest, ListsFoldersAndFilesApartInTheServicesOrder)
{
    QStringList folders{QStringLiteral("kept")};
    device_->GetDirectories(kDocuments, folders);
    EXPECT_EQ(folders, (QStringList{QStringLiteral("kept"), QStringLiteral("linkdir"), QStringLiteral("sub")}))
        << "Dest is added to, and a link to a folder is a folder";
    QStringList files;
    device_->GetFiles(kDocuments, files);
    EXPECT_EQ(files, (QStringList{QStringLiteral("a.db"), QStringLiteral("linkfile")}));

    device_->setCurrentDirectory(QStringLiteral("/User/Applications"));
    QStringList relative;
    device_->GetDirectories(QStringLiteral("ABC"), relative);
    EXPECT_EQ(relative, (QStringList{QStringLiteral("Documents"), QStringLiteral("QQ.app")}));

    QStringList none;
    device_->GetFiles(QStringLiteral("/User/missing"), none);
    EXPECT_TRUE(none.isEmpty());
    ASSERT_TRUE(device_->DisConnect());
    QStringList unchanged{QStringLiteral("x")};
    device_->GetDirectories(kDocuments, unchanged);
    EXPECT_EQ(unchanged, QStringList{QStringLiteral("x")});
}

TEST_F(DeviceFilesTest, AttributesSizesAndKinds)
{
    EXPECT_EQ(device_->GetFileSize(kDocuments + QStringLiteral("/a.db")), 3);
    EXPECT_EQ(device_->GetFileSize(kDocuments + QStringLiteral("/none")), 0);
    EXPECT_TRUE(device_->IsDirectory(kDocuments + QStringLiteral("/sub")));
    EXPECT_TRUE(device_->IsDirectory(kDocuments + QStringLiteral("/linkdir")));
    EXPECT_FALSE(device_->IsDirectory(kDocuments + QStringLiteral("/linkfile")));
    EXPECT_TRUE(device_->Exists(kDocuments + QStringLiteral("/a.db")));
    EXPECT_FALSE(device_->Exists(kDocuments + QStringLiteral("/none")));
    EXPECT_NE(device_->LastErrCode(), 0u) << "Exists keeps the library's answer";

    struct Case {
        const char* name;
        int type;
        const char* ifmt;
    };
    const Case cases[] = {{"/a.db", 1, "S_IFREG"}, {"/sub", 2, "S_IFDIR"}, {"/linkfile", 6, "S_IFLNK"}, {"/none", 9, ""}};
    for (const Case& c : cases) {
        const QString path = kDocuments + QLatin1String(c.name);
        EXPECT_EQ(device_->GetFileType(path), c.type) << c.name;
        EXPECT_EQ(device_->Get_st_ifmt(path), QLatin1String(c.ifmt)) << c.name;
    }
    QStringList info;
    device_->GetFileInfo(kDocuments + QStringLiteral("/a.db"), info);
    EXPECT_EQ(infoValue(info, QStringLiteral("st_size")), QStringLiteral("3"));
    EXPECT_EQ(device_->GetDirectoryRoot(QStringLiteral("/anything")), QStringLiteral("/"));
}

TEST_F(DeviceFilesTest, SizesOfTwoGigabytesAndMoreAreKept)
{
    QFile big(phonePath(QStringLiteral("User/big.db")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(3221225472LL));  // sparse: costs no disk space
    big.close();
    EXPECT_EQ(device_->GetFileSize(QStringLiteral("/User/big.db")), 3221225472LL);
}

TEST_F(DeviceFilesTest, CreatesRenamesAndDeletes)
{
    device_->setCurrentDirectory(QStringLiteral("/User"));
    EXPECT_TRUE(device_->CreateDirectory(QStringLiteral("Work/Inner")));
    EXPECT_TRUE(QFileInfo(phonePath(QStringLiteral("User/Work/Inner"))).isDir());
    writePhoneFile(QStringLiteral("User/Work/Inner/f.txt"), "f");
    EXPECT_TRUE(device_->Rename(QStringLiteral("Work/Inner/f.txt"), QStringLiteral("/User/Work/g.txt")));
    EXPECT_TRUE(QFileInfo::exists(phonePath(QStringLiteral("User/Work/g.txt"))));
    EXPECT_FALSE(device_->Rename(QStringLiteral("Work/none"), QStringLiteral("Work/x")));

    EXPECT_FALSE(device_->DeleteDirectory(QStringLiteral("Work"))) << "not empty";
    EXPECT_FALSE(device_->DeleteDirectory(QStringLiteral("Work/g.txt"))) << "not a folder";
    EXPECT_TRUE(device_->DeleteFile(QStringLiteral("/User/Work/g.txt")));
    EXPECT_FALSE(device_->DeleteFile(QStringLiteral("/User/Work/g.txt"))) << "gone already";
    writePhoneFile(QStringLiteral("User/Work/Inner/deep/h.txt"), "h");
    writePhoneFile(QStringLiteral("User/Work/top.txt"), "t");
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
    link(QStringLiteral("../Applications/ABC/Documents/sub"), QStringLiteral("User/Work/out"));
    EXPECT_TRUE(device_->DeleteDirectory(QStringLiteral("/User/Work"), true));
    EXPECT_FALSE(QFileInfo::exists(phonePath(QStringLiteral("User/Work"))));
    EXPECT_TRUE(QFileInfo::exists(phonePath(QStringLiteral("User/Applications/ABC/Documents/sub/keep.txt"))));

    EXPECT_TRUE(device_->DeleteDirectory(kDocuments + QStringLiteral("/linkdir"), true));
    EXPECT_FALSE(QFileInfo(phonePath(QStringLiteral("User/Applications/ABC/Documents/linkdir"))).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(phonePath(QStringLiteral("User/Applications/ABC/Documents/sub/keep.txt"))));
}
