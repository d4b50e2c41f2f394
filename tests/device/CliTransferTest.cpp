// chatvane-cli transfer end to end: the built program against fakephone on a generated
// phone image, with the transfer root from a settings file in the test's folder.
#include "CliRun.h"
#include "FakePhoneTestBase.h"
#include "fixtures/DemoData.h"
#include "fixtures/Writer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

using namespace testsupport;

namespace {

// Files below `folder`/Library, as paths relative to `folder`.
QStringList libraryFiles(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder + QStringLiteral("/Library"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    return files;
}

class CliTransferTest : public FakePhoneTest {
protected:
    void SetUp() override
    {
        FakePhoneTest::SetUp();
        QString error;
        ASSERT_TRUE(fixtures::writePhoneImage(fixtures::demoDataFolder(), phoneDir_, {}, &error))
            << error.toStdString();
        app_ = fixtures::phoneAppFolder(phoneDir_);
        settings_ = tmp_.path() + QStringLiteral("/VeskWX.Dat");
        // RecD is joined to "QQRecList" as it is, so it ends in a separator.
        ASSERT_TRUE(writeFile(settings_, QStringLiteral("[Global]\nRecD = %1/recd/\n").arg(tmp_.path()).toUtf8()));
        target_ = tmp_.path() + QStringLiteral("/recd/QQRecList/") + kName;
        ASSERT_TRUE(startPhone());
    }

    clitest::Run transfer(const QStringList& extra = {}) const
    {
        return clitest::runCli(QStringList{QStringLiteral("transfer"), kName, QStringLiteral("--settings"), settings_}
                                   + extra,
                               QStringLiteral(CHATVANE_SUPPORT_DIR));
    }

    // The target holds the app's Documents at its top and its caches below Library/Caches,
    // byte for byte, and nothing else.
    void expectCopiedTree() const
    {
        EXPECT_EQ(treeDigest(target_, libraryFiles(target_)), treeDigest(app_ + QStringLiteral("/Documents")));
        EXPECT_EQ(treeDigest(target_ + QStringLiteral("/Library/Caches")),
                  treeDigest(app_ + QStringLiteral("/Library/Caches")));
        EXPECT_EQ(QDir(target_ + QStringLiteral("/Library"))
                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QStringLiteral("Caches")});
    }

    const QString kName = QStringLiteral("8月18号的聊天记录");
    QString app_;
    QString settings_;
    QString target_;
};

}  // namespace

TEST_F(CliTransferTest, TransfersThenRefusesAnExistingNameUnlessOverwriting)
{
    const clitest::Run first = transfer();
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    ASSERT_FALSE(first.lines().isEmpty());
    EXPECT_TRUE(first.lines().last().endsWith(QStringLiteral("传输结束！！！"))) << first.out.toStdString();
    EXPECT_TRUE(first.out.contains(QStringLiteral("contents/"))) << "the copied files are logged";
    ASSERT_TRUE(QFile::exists(target_ + QStringLiteral("/contents")));
    expectCopiedTree();

    // Spoil one copied file: the refused run must leave it alone, the overwrite restore it.
    const QStringList copied = libraryFiles(target_);
    ASSERT_FALSE(copied.isEmpty());
    const QString spoiled = target_ + QLatin1Char('/') + copied.first();
    ASSERT_TRUE(writeFile(spoiled, QByteArrayLiteral("changed on the computer")));

    const clitest::Run again = transfer();
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("已存在同名目录，需要覆盖吗？"))) << again.err.toStdString();
    EXPECT_TRUE(again.out.isEmpty()) << again.out.toStdString();
    QFile f(spoiled);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArrayLiteral("changed on the computer"));
    f.close();

    const clitest::Run overwrite = transfer({QStringLiteral("--overwrite")});
    ASSERT_EQ(overwrite.exitCode, 0) << overwrite.err.toStdString();
    EXPECT_TRUE(overwrite.lines().last().endsWith(QStringLiteral("传输结束！！！"))) << overwrite.out.toStdString();
    expectCopiedTree();
}
