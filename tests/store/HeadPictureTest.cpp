// Which file is the friend's head picture, and the copy the window loads.
#include "platform/Paths.h"
#include "store/HeadPicture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace store;

// The HeadFace cache file named by the number comes first, then <number>.thumb in QQHeadThumb. An
// empty path means neither exists or the number leads out of the folders.
TEST(HeadPicture, HeadFaceFirstThenTheThumbAndNeverOutsideTheirFolders)
{
    QTemporaryDir dir;
    const AccountState account = makeAccountState(dir.path(), "12345");
    const QString headFace = dir.path() + "/Library/Caches/HeadFace/";
    const QString thumbs = dir.path() + "/QQHeadThumb/";
    testsupport::writeFile(headFace + "10001", "face");
    testsupport::writeFile(thumbs + "10001.thumb", "thumb");
    testsupport::writeFile(thumbs + "20002.thumb", "thumb2");
    // A file beside the picture folders, which the number ../secret must not reach.
    testsupport::writeFile(dir.path() + "/Library/secret", "s");

    const struct {
        const char* qq;
        QString source;
    } cases[] = {
        {"10001", headFace + "10001"},
        {"20002", thumbs + "20002.thumb"},
        {"30003", QString()},
        {"../secret", QString()},
        {"..", QString()},
        {"", QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(headPictureSource(account, c.qq), c.source) << c.qq;
}

// The copy is named <number>.png in platform::GetTempDir(), and the new content overwrites the old
// file there. A number with no picture gives an empty path.
TEST(HeadPicture, CopyGoesToThePrivateTempFolderAsPngAndReplacesAnEarlierOne)
{
    QTemporaryDir dir;
    const AccountState account = makeAccountState(dir.path(), "12345");
    testsupport::writeFile(dir.path() + "/QQHeadThumb/20002.thumb", "new picture");
    const QString expected = platform::GetTempDir() + "20002.png";
    testsupport::writeFile(expected, "old picture");

    EXPECT_EQ(copyHeadPicture(account, "20002"), expected);
    QFile copy(expected);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "new picture");
    EXPECT_EQ(copyHeadPicture(account, "30003"), QString());
}

// A head picture reached through a symbolic link that leads out of the caches folder or
// the data folder is no head picture: nothing outside is copied.
TEST(HeadPicture, LinksLeadingOutOfTheDataFolderAreNoPicture)
{
    // 10001's face is a link to a file outside, and QQHeadThumb itself links outside, so neither
    // source counts. 20002 links to a file inside HeadFace; it is accepted and reported under its
    // link path.
    QTemporaryDir dir;
    QTemporaryDir outside;
    const AccountState account = makeAccountState(dir.path(), "12345");
    testsupport::writeFile(outside.path() + "/secret", "s");
    QDir().mkpath(dir.path() + "/Library/Caches/HeadFace");
    ASSERT_TRUE(QFile::link(outside.path() + "/secret", dir.path() + "/Library/Caches/HeadFace/10001"));
    ASSERT_TRUE(QFile::link(outside.path(), dir.path() + "/QQHeadThumb"));
    testsupport::writeFile(outside.path() + "/10001.thumb", "thumb");
    testsupport::writeFile(dir.path() + "/Library/Caches/HeadFace/inside", "face");
    ASSERT_TRUE(
        QFile::link(dir.path() + "/Library/Caches/HeadFace/inside", dir.path() + "/Library/Caches/HeadFace/20002"));

    EXPECT_EQ(headPictureSource(account, "10001"), QString());
    EXPECT_EQ(copyHeadPicture(account, "10001"), QString());
    EXPECT_EQ(headPictureSource(account, "20002"), dir.path() + "/Library/Caches/HeadFace/20002");
}
