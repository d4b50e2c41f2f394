// The one-key transfer through the real binding and device library against fakephone,
// on a phone image laid out by the fixture generator.
#include "DeviceTestBase.h"
#include "device/QQTransfer.h"
#include "fixtures/Writer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include <unistd.h>

#include <algorithm>

using namespace testsupport;

namespace {

using Tree = QMap<QString, QByteArray>;  // relative path -> bytes

Tree readTree(const QString& folder)
{
    Tree tree;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        tree.insert(QDir(folder).relativeFilePath(path), f.readAll());
    }
    return tree;
}

fixtures::DataFolder smallDataFolder()
{
    fixtures::DataFolder data;
    fixtures::Account account;
    account.uin = QStringLiteral("10001");
    fixtures::Friend pal;
    pal.uin = QStringLiteral("20002");
    pal.name = QStringLiteral("小明");
    account.friends.push_back(pal);
    data.accounts.push_back(account);
    return data;
}

struct LogLine {
    QString text;
    int icon;
};

class TransferTest : public DeviceTest {
protected:
    // Lays out the phone, starts fakephone with `extra` and waits for the connected phone.
    void startWith(const fixtures::PhoneOptions& options, const QStringList& extra = {})
    {
        QString error;
        ASSERT_TRUE(fixtures::writePhoneImage(smallDataFolder(), phoneDir_, options, &error)) << error.toStdString();
        app_ = fixtures::phoneAppFolder(phoneDir_, options);
        root_ = tmp_.path() + QStringLiteral("/Documents/QQRecList");
        ASSERT_TRUE(startModule(extra));
        device_ = waitForDevice();
        ASSERT_NE(device_, nullptr);
    }

    bool connectedFlag() const
    {
        return !connected_.empty() && connectResults_.back() && disconnected_.size() < connected_.size();
    }

    device::TransferOutcome run(const QString& name)
    {
        device::TransferCallbacks callbacks;
        callbacks.log = [this](const QString& text, int icon) { log_.push_back({text, icon}); };
        callbacks.progressStep = [this](uint32_t step) { progressed_ += step; };
        callbacks.connected = [this] { return connectedFlag(); };
        device::TQQTransfer transfer(device_, callbacks);
        return replacing_ ? transfer.RunReplacing(root_, name) : transfer.Run(root_, name);
    }
    bool replacing_ = false;  // transfer as the window and the command line do

    // What a complete transfer yields: Documents at the top, the caches below Library/Caches.
    Tree expectedTree() const
    {
        Tree expected = readTree(app_ + QStringLiteral("/Documents"));
        const Tree caches = readTree(app_ + QStringLiteral("/Library/Caches"));
        for (auto it = caches.begin(); it != caches.end(); ++it)
            expected.insert(QStringLiteral("Library/Caches/") + it.key(), it.value());
        return expected;
    }

    bool logged(const QString& text, int icon) const
    {
        for (const LogLine& l : log_)
            if (l.text == text && l.icon == icon)
                return true;
        return false;
    }

    QString app_;
    QString root_;
    TAMoblieDevice* device_ = nullptr;
    std::vector<LogLine> log_;
    qint64 progressed_ = 0;
};

}  // namespace

TEST_F(TransferTest, JailbrokenPhoneTransfersByteIdenticalTree)
{
    startWith({});
    ASSERT_TRUE(connectedFlag());
    int icon = 0;
    EXPECT_TRUE(device::transferRefusal(true, device_, &icon).isEmpty());

    EXPECT_EQ(run(QStringLiteral("8月18号的聊天记录")), device::TransferOutcome::Complete);
    const Tree expected = expectedTree();
    ASSERT_TRUE(expected.contains(QStringLiteral("contents/10001/QQ.db")));
    const Tree copied = readTree(root_ + QStringLiteral("/8月18号的聊天记录"));
    EXPECT_EQ(copied.keys(), expected.keys());
    EXPECT_TRUE(copied == expected);
    qint64 bytes = 0;
    for (const QByteArray& b : expected)
        bytes += b.size();
    EXPECT_EQ(progressed_, bytes);
    EXPECT_TRUE(logged(QStringLiteral("contents/10001/QQ.db"), device::kIconFileCopied))
        << "Documents files are logged without the app's Documents prefix";
    ASSERT_FALSE(log_.empty());
    EXPECT_EQ(log_.back().text, QStringLiteral("传输结束！！！"));
    EXPECT_EQ(log_.back().icon, device::kIconDone);
}

TEST_F(TransferTest, OverwriteReplacesSameNamesAndKeepsOthers)
{
    startWith({});
    const QString target = root_ + QStringLiteral("/again");
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/contents/10001")));
    QFile stale(target + QStringLiteral("/contents/10001/QQ.db"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale");
    stale.close();
    QFile own(target + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("mine");
    own.close();

    EXPECT_EQ(run(QStringLiteral("again")), device::TransferOutcome::Complete);
    Tree copied = readTree(target);
    EXPECT_EQ(copied.take(QStringLiteral("notes.txt")), QByteArray("mine"));
    EXPECT_TRUE(copied == expectedTree());
}

// As the window and the command line transfer, a name already taken is replaced whole: no
// file of the earlier copy stays, and nothing is left beside it.
TEST_F(TransferTest, ReplacingTransferLeavesNoFileOfTheEarlierCopy)
{
    startWith({});
    replacing_ = true;
    const QString target = root_ + QStringLiteral("/again");
    ASSERT_TRUE(testsupport::writeFile(target + QStringLiteral("/contents/10001/QQ.db"), "stale"));
    ASSERT_TRUE(testsupport::writeFile(target + QStringLiteral("/contents/10001/VeskQQList.xml"), "<QQlist/>"));
    ASSERT_TRUE(testsupport::writeFile(target + QStringLiteral("/contents/99999/QQ.db"), "gone friend's account"));

    EXPECT_EQ(run(QStringLiteral("again")), device::TransferOutcome::Complete);
    EXPECT_TRUE(readTree(target) == expectedTree());
    EXPECT_EQ(QDir(root_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("again")});
}

// A phone without QQ replaces nothing.
TEST_F(TransferTest, ReplacingTransferFromAPhoneWithoutQQKeepsTheEarlierCopy)
{
    fixtures::PhoneOptions options;
    options.withQQ = false;
    startWith(options);
    replacing_ = true;
    const QString db = root_ + QStringLiteral("/again/contents/10001/QQ.db");
    ASSERT_TRUE(testsupport::writeFile(db, "earlier"));
    EXPECT_EQ(run(QStringLiteral("again")), device::TransferOutcome::NoQQ);
    EXPECT_TRUE(readTree(root_ + QStringLiteral("/again")) == (Tree{{QStringLiteral("contents/10001/QQ.db"), "earlier"}}));
    EXPECT_EQ(QDir(root_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("again")});
}

TEST_F(TransferTest, QQAppIsFoundWhateverTheCaseOfItsBundleName)
{
    fixtures::PhoneOptions options;
    options.appName = QStringLiteral("qq.APP");
    startWith(options);
    device::TQQTransfer transfer(device_, {});
    EXPECT_EQ(transfer.SearchWX(), QStringLiteral("/User/Applications/") + options.container);
}

TEST_F(TransferTest, PhoneWithoutQQ)
{
    fixtures::PhoneOptions options;
    options.withQQ = false;
    startWith(options);
    EXPECT_EQ(run(QStringLiteral("x")), device::TransferOutcome::NoQQ);
    ASSERT_EQ(log_.size(), 2u);
    EXPECT_EQ(log_[0].text, QStringLiteral("检测不到您的手机里安装了QQ"));
    EXPECT_EQ(log_[0].icon, device::kIconWarning);
    EXPECT_EQ(log_[1].text, QStringLiteral("传输结束！！！"));
}

TEST_F(TransferTest, PhoneThatIsNotJailbrokenIsRefused)
{
    startWith({}, {QStringLiteral("--no-afc2")});
    ASSERT_TRUE(connectedFlag());
    int icon = 0;
    EXPECT_EQ(device::transferRefusal(true, device_, &icon),
              QStringLiteral("未越狱设备请先备份手机，再【从备份导入】，方法请查看帮助！"));
    EXPECT_EQ(icon, device::kIconUseManual);
    EXPECT_EQ(device::transferRefusal(false, device_, &icon), QStringLiteral("还没有和手机建立连接"));
    EXPECT_EQ(icon, device::kIconWarning);
}

TEST_F(TransferTest, RefusedFileIsLoggedAndTheRestCopied)
{
    fixtures::PhoneOptions options;
    const QString refused =
        QStringLiteral("/User/Applications/") + options.container + QStringLiteral("/Documents/contents/10001/QQ.db");
    startWith(options, {QStringLiteral("--refuse"), refused});
    EXPECT_EQ(run(QStringLiteral("r")), device::TransferOutcome::Incomplete);
    bool found = false;
    for (const LogLine& l : log_)
        if (l.icon == device::kIconFileFailed) {
            EXPECT_TRUE(QRegularExpression(QRegularExpression::escape(refused)
                                           + QStringLiteral("  AFCFileRefOpen failed with error 0x[0-9A-F]{8}"))
                            .match(l.text)
                            .hasMatch())
                << l.text.toStdString();
            found = true;
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(log_.back().text, QStringLiteral("传输结束，但好像传输不完整！！！"));
    Tree expected = expectedTree();
    expected.remove(QStringLiteral("contents/10001/QQ.db"));
    EXPECT_TRUE(readTree(root_ + QStringLiteral("/r")) == expected) << "no empty or partial file for the refused one";
}

// The next file is opened while one is copied: a refusal met that way is still logged in
// that file's turn, between the files listed before and after it.
TEST_F(TransferTest, AFileRefusedAmongOthersIsLoggedInItsTurn)
{
    fixtures::PhoneOptions options;
    QString error;
    ASSERT_TRUE(fixtures::writePhoneImage(smallDataFolder(), phoneDir_, options, &error)) << error.toStdString();
    const QString pcFolder = fixtures::phoneAppFolder(phoneDir_, options) + QStringLiteral("/Documents/contents/10001");
    for (const char* name : {"a.bin", "m.bin", "z.bin"})
        ASSERT_TRUE(writeFile(pcFolder + QLatin1Char('/') + QLatin1String(name), QByteArray(70000, name[0])));
    QStringList files = QDir(pcFolder).entryList(QDir::Files | QDir::Hidden);
    std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    ASSERT_GE(files.size(), 5);  // the phone lists a folder sorted by name
    const QString folder =
        QStringLiteral("/User/Applications/") + options.container + QStringLiteral("/Documents/contents/10001/");
    const int middle = static_cast<int>(files.size() / 2);
    startWith(options, {QStringLiteral("--refuse"), folder + files[middle]});
    EXPECT_EQ(run(QStringLiteral("r")), device::TransferOutcome::Incomplete);

    QStringList expected = files;
    expected[middle] += QStringLiteral(" refused");
    QStringList order;
    for (const LogLine& l : log_) {
        if (l.icon == device::kIconFileCopied && l.text.startsWith(QStringLiteral("contents/10001/")))
            order << l.text.mid(15);
        else if (l.icon == device::kIconFileFailed && l.text.startsWith(folder))
            order << l.text.mid(folder.size()).section(QStringLiteral("  "), 0, 0) + QStringLiteral(" refused");
    }
    EXPECT_EQ(order, expected);
}

TEST_F(TransferTest, AFailedCopyKeepsTheEarlierCopyAndCopiesGetTheUsualPermissions)
{
    fixtures::PhoneOptions options;
    const QString refused =
        QStringLiteral("/User/Applications/") + options.container + QStringLiteral("/Documents/contents/10001/QQ.db");
    startWith(options, {QStringLiteral("--refuse"), refused});
    const QString target = root_ + QStringLiteral("/again");
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/contents/10001")));
    QFile earlier(target + QStringLiteral("/contents/10001/QQ.db"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
    earlier.close();

    EXPECT_EQ(run(QStringLiteral("again")), device::TransferOutcome::Incomplete);
    Tree copied = readTree(target);  // hidden files included: no temporary file is left
    EXPECT_EQ(copied.take(QStringLiteral("contents/10001/QQ.db")), QByteArray("earlier"));
    Tree expected = expectedTree();
    expected.remove(QStringLiteral("contents/10001/QQ.db"));
    EXPECT_TRUE(copied == expected);

    // A copied file has the permissions of any new file there, not a temporary file's.
    QFile fresh(target + QStringLiteral("/fresh"));
    ASSERT_TRUE(fresh.open(QIODevice::WriteOnly));
    fresh.close();
    const QString sample = target + QLatin1Char('/') + expected.firstKey();
    EXPECT_EQ(QFileInfo(sample).permissions(), QFileInfo(fresh.fileName()).permissions()) << sample.toStdString();
}

TEST_F(TransferTest, ALinkAtACopysPlaceIsReplacedNotWrittenThrough)
{
    startWith({});
    const QString target = root_ + QStringLiteral("/linked");
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/contents/10001")));
    const QString outside = tmp_.path() + QStringLiteral("/outside.db");
    QFile victim(outside);
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("untouched");
    victim.close();
    const QString db = target + QStringLiteral("/contents/10001/QQ.db");
    ASSERT_EQ(symlink(outside.toUtf8().constData(), db.toUtf8().constData()), 0);

    EXPECT_EQ(run(QStringLiteral("linked")), device::TransferOutcome::Complete);
    EXPECT_FALSE(QFileInfo(db).isSymLink());
    EXPECT_TRUE(readTree(target) == expectedTree());
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), QByteArray("untouched"));
}

// A link planted in an existing transfer folder leads nowhere: each folder is checked
// before it is made, so nothing is made outside, and the files below it are refused.
TEST_F(TransferTest, APlantedLinkGetsNothingMadeOutside)
{
    startWith({});
    const QString target = root_ + QStringLiteral("/planted");
    // Outside: a folder elsewhere, and a sibling transfer folder whose name starts with the target's.
    const QString outsides[] = {tmp_.path() + QStringLiteral("/outside"), target + QStringLiteral("2")};
    for (const QString& outside : outsides) {
        SCOPED_TRACE(outside.toStdString());
        ASSERT_TRUE(QDir(target).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(target));
        ASSERT_TRUE(QDir().mkpath(outside));
        ASSERT_EQ(symlink(outside.toUtf8().constData(), (target + QStringLiteral("/contents")).toUtf8().constData()),
                  0);
        log_.clear();

        EXPECT_EQ(run(QStringLiteral("planted")), device::TransferOutcome::Incomplete);
        EXPECT_TRUE(QDir(outside).isEmpty());
        bool refused = false;
        for (const auto& line : log_)
            refused = refused || line.text.endsWith(QStringLiteral("  目标不在传输目录内"));
        EXPECT_TRUE(refused);
        // Everything not below the link arrived.
        Tree expected = expectedTree();
        for (auto it = expected.begin(); it != expected.end();)
            it = it.key().startsWith(QStringLiteral("contents/")) ? expected.erase(it) : std::next(it);
        Tree copied = readTree(target);
        for (auto it = copied.begin(); it != copied.end();)
            it = it.key() == QStringLiteral("contents") ? copied.erase(it) : std::next(it);
        EXPECT_TRUE(copied == expected);
        ASSERT_TRUE(QFile::remove(target + QStringLiteral("/contents")));
    }
}

// A file that cannot take its name (a folder of that name holds something) has failed: the
// transfer says so and ends incomplete, and the folder keeps what it held.
TEST_F(TransferTest, AFileThatCannotTakeItsNameHasFailed)
{
    startWith({});
    const QString target = root_ + QStringLiteral("/blocked");
    const QString blocker = target + QStringLiteral("/contents/10001/QQ.db");
    ASSERT_TRUE(QDir().mkpath(blocker));
    QFile inside(blocker + QStringLiteral("/keep.txt"));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.write("kept");
    inside.close();

    EXPECT_EQ(run(QStringLiteral("blocked")), device::TransferOutcome::Incomplete);
    EXPECT_FALSE(logged(QStringLiteral("contents/10001/QQ.db"), device::kIconFileCopied));
    EXPECT_NE(log_.back().text, QStringLiteral("传输结束！！！"));
    ASSERT_TRUE(inside.open(QIODevice::ReadOnly));
    EXPECT_EQ(inside.readAll(), QByteArray("kept"));
    // No part file is left beside it.
    EXPECT_EQ(QDir(target + QStringLiteral("/contents/10001"))
                  .entryList({QStringLiteral(".transfer-*")}, QDir::Files | QDir::Hidden),
              QStringList{});
}

TEST_F(TransferTest, DetachMidTransferKeepsCompletedFilesIntact)
{
    fixtures::PhoneOptions options;
    // Several files of 200 KB each, so the phone goes away in the middle of one of them.
    const QString docs = fixtures::phoneAppFolder(phoneDir_, options) + QStringLiteral("/Documents/big");
    ASSERT_TRUE(QDir().mkpath(docs));
    for (int i = 0; i < 5; ++i) {
        QFile f(docs + QStringLiteral("/part%1.bin").arg(i));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(200 * 1024, char('a' + i)));
    }
    // A file is complete once the phone has said where it ends; the next file's first piece
    // is asked for before that answer, so the phone must serve past the second file's bytes
    // (409,600) far enough for that answer to come before it goes away.
    startWith(options, {QStringLiteral("--detach-after"), QStringLiteral("700000")});
    EXPECT_EQ(run(QStringLiteral("cut")), device::TransferOutcome::Incomplete);
    EXPECT_EQ(log_.back().text, QStringLiteral("传输结束，但好像传输不完整！！！"));
    EXPECT_EQ(log_.back().icon, device::kIconWarning);

    const Tree expected = expectedTree();
    const Tree copied = readTree(root_ + QStringLiteral("/cut"));
    EXPECT_LT(copied.size(), expected.size());
    EXPECT_GE(copied.size(), 2) << "files copied before the phone went away";
    for (auto it = copied.begin(); it != copied.end(); ++it) {
        ASSERT_TRUE(expected.contains(it.key())) << "stray file " << it.key().toStdString();
        EXPECT_TRUE(it.value() == expected.value(it.key())) << "partial file " << it.key().toStdString();
    }
}

TEST_F(TransferTest, PhoneNamesThatAreNotPlainOrLinksAreNotFollowed)
{
    fixtures::PhoneOptions options;
    const QString docs = fixtures::phoneAppFolder(phoneDir_, options) + QStringLiteral("/Documents");
    ASSERT_TRUE(QDir().mkpath(docs));
    QFile odd(docs + QStringLiteral("/..\\..\\escape.txt"));
    ASSERT_TRUE(odd.open(QIODevice::WriteOnly));
    odd.write("x");
    odd.close();
    ASSERT_EQ(symlink(".", (docs + QStringLiteral("/loop")).toUtf8().constData()), 0);
    startWith(options);

    EXPECT_EQ(run(QStringLiteral("safe")), device::TransferOutcome::Incomplete);
    const QString phoneDocs = QStringLiteral("/User/Applications/") + options.container + QStringLiteral("/Documents");
    EXPECT_TRUE(logged(phoneDocs + QStringLiteral("/loop  是目录链接，未复制"), device::kIconFileFailed));
    EXPECT_TRUE(
        logged(phoneDocs + QStringLiteral("/..\\..\\escape.txt  名称不能用作文件名，未复制"), device::kIconFileFailed));
    Tree expected = expectedTree();
    expected.remove(QStringLiteral("..\\..\\escape.txt"));
    expected.remove(QStringLiteral("loop"));
    for (auto it = expected.begin(); it != expected.end();)
        it = it.key().startsWith(QStringLiteral("loop/")) ? expected.erase(it) : std::next(it);
    EXPECT_TRUE(readTree(root_ + QStringLiteral("/safe")) == expected);
    EXPECT_EQ(QDir(tmp_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("Documents"), QStringLiteral("phone")}));
}

// A disk that fills up during a copy: the file fails and is logged, and no partial file is
// left where a copy was expected (the copy used to be committed truncated, as done).
TEST_F(TransferTest, AFileThatCannotBeWrittenWholeFailsAndLeavesNothing)
{
    startWith({});
    fixtures::PhoneOptions options;
    const QString source =
        QStringLiteral("/User/Applications/") + options.container + QStringLiteral("/Documents/contents/10001/QQ.db");
    const QString target = tmp_.path() + QStringLiteral("/full/QQ.db");
    ASSERT_TRUE(QDir().mkpath(tmp_.path() + QStringLiteral("/full")));
    device::TransferCallbacks callbacks;
    callbacks.log = [this](const QString& text, int icon) { log_.push_back({text, icon}); };
    device::TQQTransfer transfer(device_, callbacks);
    bool copied = true;
    {
        testsupport::FileSizeLimit full(1000);
        copied = transfer.Dfile(source, target);
    }
    EXPECT_FALSE(copied);
    EXPECT_FALSE(transfer.complete());
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(QDir(tmp_.path() + QStringLiteral("/full")).isEmpty());
    ASSERT_FALSE(log_.empty());
    EXPECT_EQ(log_.back().icon, device::kIconFileFailed);
    EXPECT_TRUE(log_.back().text.startsWith(source + QStringLiteral("  "))) << log_.back().text.toStdString();
}

// The phone reported gone between two files: the files left are not copied and the final
// line says the transfer is incomplete (it used to say the transfer had ended well).
TEST_F(TransferTest, PhoneGoneBetweenFilesMakesTheTransferIncomplete)
{
    startWith({});
    int copied = 0;
    device::TransferCallbacks callbacks;
    callbacks.log = [&](const QString& text, int icon) {
        log_.push_back({text, icon});
        if (icon == device::kIconFileCopied)
            ++copied;
    };
    callbacks.connected = [&] { return copied < 1; };
    device::TQQTransfer transfer(device_, callbacks);
    EXPECT_EQ(transfer.Run(root_, QStringLiteral("gone")), device::TransferOutcome::Incomplete);
    EXPECT_EQ(copied, 1);
    EXPECT_EQ(log_.back().text, QStringLiteral("传输结束，但好像传输不完整！！！"));
}

// The phone cannot give a file's attributes: that file is an error of its own (path and
// code logged), never an empty file copied as complete; the rest is copied.
TEST_F(TransferTest, AFailedAttributeReadFailsThatFileOnly)
{
    fixtures::PhoneOptions options;
    const QString failing =
        QStringLiteral("/User/Applications/") + options.container + QStringLiteral("/Documents/contents/10001/QQ.db");
    startWith(options, {QStringLiteral("--fail-info"), failing});
    EXPECT_EQ(run(QStringLiteral("f")), device::TransferOutcome::Incomplete);
    EXPECT_TRUE(
        logged(failing + QStringLiteral("  AFCFileInfoOpen failed with error 0x00000014"), device::kIconFileFailed));
    EXPECT_EQ(log_.back().text, QStringLiteral("传输结束，但好像传输不完整！！！"));
    Tree expected = expectedTree();
    expected.remove(QStringLiteral("contents/10001/QQ.db"));
    EXPECT_TRUE(readTree(root_ + QStringLiteral("/f")) == expected);

    log_.clear();
    device::TransferCallbacks callbacks;
    callbacks.log = [this](const QString& text, int icon) { log_.push_back({text, icon}); };
    device::TQQTransfer transfer(device_, callbacks);
    EXPECT_FALSE(transfer.Dfile(failing, tmp_.path() + QStringLiteral("/one.db")));
    EXPECT_FALSE(QFile::exists(tmp_.path() + QStringLiteral("/one.db")));
    EXPECT_TRUE(
        logged(failing + QStringLiteral("  AFCFileInfoOpen failed with error 0x00000014"), device::kIconFileFailed));
}

// A file that grows after it was listed is copied to its end as the phone then has it.
TEST_F(TransferTest, AFileThatGrewIsCopiedToItsEnd)
{
    fixtures::PhoneOptions options;
    const QString growing =
        QStringLiteral("/User/Applications/") + options.container + QStringLiteral("/Documents/contents/10001/QQ.db");
    startWith(options, {QStringLiteral("--grow"), growing});
    const qint64 before = QFileInfo(app_ + QStringLiteral("/Documents/contents/10001/QQ.db")).size();
    EXPECT_EQ(run(QStringLiteral("g")), device::TransferOutcome::Complete);
    const Tree expected = expectedTree();  // read now: after the growth
    EXPECT_GT(expected.value(QStringLiteral("contents/10001/QQ.db")).size(), before);
    const Tree copied = readTree(root_ + QStringLiteral("/g"));
    EXPECT_EQ(copied.value(QStringLiteral("contents/10001/QQ.db")).size(),
              expected.value(QStringLiteral("contents/10001/QQ.db")).size());
    EXPECT_TRUE(copied == expected);
}

// iOS 8 and later: no QQ below /User/Applications; its data container is found by the
// bundle identifier its metadata names (not by its place among the other apps'), is
// logged, and is copied as the old layout's app folder is.
TEST_F(TransferTest, QQsDataContainerIsFoundByItsMetadataInTheNewLayout)
{
    fixtures::PhoneOptions options;
    options.containers = true;
    options.container = QStringLiteral("F0E1D2C3-B4A5-4968-8778-695A4B3C2D1E");  // listed after the other apps
    startWith(options, {QStringLiteral("--containers")});
    EXPECT_EQ(run(QStringLiteral("c")), device::TransferOutcome::Complete);
    const QString container = QStringLiteral("/var/mobile/Containers/Data/Application/") + options.container;
    EXPECT_TRUE(logged(QStringLiteral("QQ数据容器：") + container, device::kIconDetail));
    EXPECT_TRUE(logged(QStringLiteral("contents/10001/QQ.db"), device::kIconFileCopied));
    const Tree expected = expectedTree();
    ASSERT_TRUE(expected.contains(QStringLiteral("contents/10001/QQ.db")));
    EXPECT_TRUE(readTree(root_ + QStringLiteral("/c")) == expected);
}

TEST_F(TransferTest, TheOldLayoutIsTriedFirst)
{
    fixtures::PhoneOptions containers;
    containers.containers = true;
    containers.container = QStringLiteral("F0E1D2C3-B4A5-4968-8778-695A4B3C2D1E");
    QString error;
    ASSERT_TRUE(fixtures::writePhoneImage(smallDataFolder(), phoneDir_, containers, &error)) << error.toStdString();
    fixtures::PhoneOptions old;
    startWith(old, {QStringLiteral("--containers")});
    device::TQQTransfer transfer(device_, {});
    EXPECT_EQ(transfer.SearchWX(), QStringLiteral("/User/Applications/") + old.container);
}

// A phone that answers two requests in flight in the opposite order: every reply still
// reaches its own request, and the tree arrives whole.
TEST_F(TransferTest, RepliesInAnotherOrderStillGiveTheWholeTree)
{
    fixtures::PhoneOptions options;
    const QString docs = fixtures::phoneAppFolder(phoneDir_, options) + QStringLiteral("/Documents/big");
    ASSERT_TRUE(QDir().mkpath(docs));
    for (int i = 0; i < 3; ++i) {
        QByteArray bytes(2500 * 1024 + i, '\0');
        for (int b = 0; b < bytes.size(); ++b)
            bytes[b] = static_cast<char>((b * 7 + i) & 0xFF);
        ASSERT_TRUE(writeFile(docs + QStringLiteral("/part%1.bin").arg(i), bytes));
    }
    startWith(options, {QStringLiteral("--swap-replies")});
    EXPECT_EQ(run(QStringLiteral("swapped")), device::TransferOutcome::Complete);
    EXPECT_TRUE(readTree(root_ + QStringLiteral("/swapped")) == expectedTree());
    for (const LogLine& l : log_)
        EXPECT_NE(l.icon, device::kIconFileFailed) << l.text.toStdString();
}

// Phones speak TLS: the session alone, or the session and the file service. Reads on a TLS
// connection wait for their bytes, and the tree arrives whole.
TEST_F(TransferTest, OverTlsTheTreeArrivesWhole)
{
    for (const QStringList& extra : {QStringList{QStringLiteral("--tls")},
                                     QStringList{QStringLiteral("--tls"), QStringLiteral("--service-tls")}}) {
        SCOPED_TRACE(extra.join(QLatin1Char(' ')).toStdString());
        fixtures::PhoneOptions options;
        const QString docs = fixtures::phoneAppFolder(phoneDir_, options) + QStringLiteral("/Documents/big");
        ASSERT_TRUE(QDir().mkpath(docs));
        QByteArray bytes(3 * 1024 * 1024 + 17, '\0');
        for (int b = 0; b < bytes.size(); ++b)
            bytes[b] = static_cast<char>((b * 31) >> 3);
        ASSERT_TRUE(writeFile(docs + QStringLiteral("/big.bin"), bytes));
        module_.reset();
        phone_.stop();
        connected_.clear();
        connectResults_.clear();
        disconnected_.clear();
        log_.clear();
        startWith(options, extra);
        ASSERT_TRUE(connectedFlag());
        EXPECT_EQ(device_->DeviceDetailInfo().DeviceName, QStringLiteral("Chatvane Test Phone"));
        const QString name = QStringLiteral("tls%1").arg(extra.size());
        EXPECT_EQ(run(name), device::TransferOutcome::Complete);
        EXPECT_TRUE(readTree(root_ + QLatin1Char('/') + name) == expectedTree());
        EXPECT_EQ(log_.back().text, QStringLiteral("传输结束！！！"));
    }
}

// An older phone: before iOS 7 its pair record is validated before the session starts, and
// before iOS 10 the session and the file service speak TLS 1.0 only.
TEST_F(TransferTest, AnOlderPhoneIsValidatedAndSpokenToInTls10)
{
    startWith({}, {QStringLiteral("--ios"), QStringLiteral("6.1.3"), QStringLiteral("--tls"),
                   QStringLiteral("--service-tls")});
    ASSERT_TRUE(connectedFlag());
    EXPECT_EQ(device_->DeviceDetailInfo().DeviceName, QStringLiteral("Chatvane Test Phone"));
    EXPECT_EQ(run(QStringLiteral("old")), device::TransferOutcome::Complete);
    EXPECT_TRUE(readTree(root_ + QStringLiteral("/old")) == expectedTree());
    EXPECT_EQ(log_.back().text, QStringLiteral("传输结束！！！"));
}

// A pair record whose root certificate the phone does not trust: the session's TLS is
// refused, and the phone is reported as not connected, so no transfer starts.
TEST_F(TransferTest, APairRecordWithAForeignRootDoesNotConnect)
{
    startWith({}, {QStringLiteral("--tls"), QStringLiteral("--foreign-pair-record")});
    ASSERT_FALSE(connectResults_.empty());
    for (const bool result : connectResults_)
        EXPECT_FALSE(result);
    EXPECT_FALSE(connectedFlag());
    int icon = 0;
    EXPECT_EQ(device::transferRefusal(connectedFlag(), device_, &icon), QStringLiteral("还没有和手机建立连接"));
}

// A phone announced before the user trusts this computer cannot be connected at first; once
// trusted (the Paired event) it is connected without a replug, and the transfer works.
TEST_F(TransferTest, APhoneIsConnectedOnceItTrustsThisComputer)
{
    // Five seconds: the first connection must be tried before trust comes, also on a busy machine.
    startWith({}, {QStringLiteral("--untrusted"), QStringLiteral("5"), QStringLiteral("--tls")});
    ASSERT_FALSE(connectResults_.empty());
    EXPECT_FALSE(connectResults_.front()) << "not trusted yet";
    ASSERT_TRUE(waitUntil([this] { return connectResults_.back(); }));
    EXPECT_EQ(connected_.back(), device_) << "the same device object, no replug";
    EXPECT_TRUE(disconnected_.empty());
    ASSERT_TRUE(connectedFlag());
    EXPECT_EQ(run(QStringLiteral("trusted")), device::TransferOutcome::Complete);
    EXPECT_TRUE(readTree(root_ + QStringLiteral("/trusted")) == expectedTree());
}
