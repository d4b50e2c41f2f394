// The transfer window closed through the window system while a one-key transfer runs
// against fakephone: the transfer goes on to its own last line, every file arrives whole,
// and then the window closes and the program ends.
#include "FaultTally.h"
#include "FakePhoneTestBase.h"
#include "core/Settings.h"
#include "device/OneKeyTransferWindow.h"
#include "device/TransferNameDialog.h"
#include "fixtures/Writer.h"
#include "platform/MessageBox.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

using namespace testsupport;

namespace {

using Tree = QMap<QString, QByteArray>;  // relative path -> bytes

// Includes hidden files and puts `prefix` before each relative path. Files from two source folders
// can then be merged into one tree laid out as the copy lays them out. A file that cannot be
// opened is left out without any failure.
Tree filesBelow(const QString& folder, const QString& prefix = QString())
{
    Tree tree;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            tree.insert(prefix + QDir(folder).relativeFilePath(f.fileName()), f.readAll());
    }
    return tree;
}

// One account with one friend and 200 generated messages. The image stays small, so the copy's
// time goes mostly to the large files added in the test.
fixtures::DataFolder smallDataFolder()
{
    fixtures::DataFolder data;
    fixtures::Account account;
    account.uin = QStringLiteral("10001");
    fixtures::Friend pal;
    pal.uin = QStringLiteral("20002");
    pal.name = QStringLiteral("小明");
    pal.generated.count = 200;
    account.friends.push_back(pal);
    data.accounts.push_back(account);
    return data;
}

class CloseMidTransferTest : public FakePhoneTest {};

}  // namespace

TEST_F(CloseMidTransferTest, CloseDuringTheTransferWaitsForItsLastLineThenEnds)
{
    QString error;
    ASSERT_TRUE(fixtures::writePhoneImage(smallDataFolder(), phoneDir_, {}, &error)) << error.toStdString();
    const QString app = fixtures::phoneAppFolder(phoneDir_);
    // Enough to copy that the close arrives in the middle.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(
            writeFile(app + QStringLiteral("/Documents/big/part%1.bin").arg(i), QByteArray(256 * 1024, char('a' + i))));
    // The expected tree is the Documents files as they are, plus the Library/Caches files under a
    // "Library/Caches/" prefix. The destination folder is compared against it at the end.
    Tree expected = filesBelow(app + QStringLiteral("/Documents"));
    expected.insert(filesBelow(app + QStringLiteral("/Library/Caches"), QStringLiteral("Library/Caches/")));
    ASSERT_TRUE(startPhone());
    qputenv("CommonProgramFiles", QByteArrayLiteral(CHATVANE_SUPPORT_DIR));
    core::openSettings(tmp_.filePath(QStringLiteral("VeskWX.Dat")));
    ASSERT_TRUE(core::settings().writeString(QStringLiteral("Global"), QStringLiteral("RecD"),
                                             tmp_.path() + QStringLiteral("/recd/")));
    // Saved here and restored after the form's block, so that closing this window is what ends
    // exec.
    const bool quitOnLastWindow = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(true);
    platform::test::clearBoxes();

    int rc = -1;
    bool closeSent = false;
    QStringList log;
    {
        // The form lives in its own block. It is therefore destroyed before the quit setting is
        // restored and the settings are closed.
        TForm14 form(nullptr, TransferWindowHooks{});
        bool started = false;
        QTimer start, answer, closer, watchdog;
        start.setInterval(10);
        QObject::connect(&start, &QTimer::timeout, [&] {
            // Clicks only once the form reports a connection, and only once, even though the timer
            // keeps firing every 10 ms.
            if (started || !form.connectedFlag())
                return;
            started = true;
            form.cxButton1->click();
        });
        // The naming window: the name typed and confirmed.
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            // The naming window is answered on the next 10 ms tick in which it is modal. The typed
            // name becomes the destination folder checked after the run.
            if (auto* naming = dynamic_cast<TForm15*>(QApplication::activeModalWidget())) {
                naming->Edit1->setText(QStringLiteral("中途关闭"));
                naming->cxButton1Click();
            }
        });
        // The window manager's close button, while the copy runs.
        closer.setInterval(0);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            // The window takes no input while its transfer runs.
            if (!closeSent && started && !form.isEnabled()) {
                QCoreApplication::postEvent(form.windowHandle(), new QCloseEvent);
                closeSent = true;
            }
        });
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        start.start();
        answer.start();
        closer.start();
        watchdog.start(120000);
        QTimer::singleShot(0, [&] { form.show(); });
        rc = QApplication::exec();
        // The log is read while the form still exists; leaving the block destroys it.
        for (int i = 0; i < form.cxListView1->count(); ++i)
            log << form.cxListView1->item(i)->text();
        EXPECT_FALSE(form.isVisible());
    }
    QApplication::setQuitOnLastWindowClosed(quitOnLastWindow);
    core::closeSettings();

    EXPECT_TRUE(closeSent) << "the close arrived during the copy";
    EXPECT_EQ(rc, 0) << "the program ended by itself";
    ASSERT_FALSE(log.isEmpty());
    // The last log line must end with the transfer's own closing text. That shows the run went to
    // its end rather than being cut off by the close.
    EXPECT_TRUE(log.last().endsWith(QStringLiteral("   传输结束！！！"))) << log.last().toStdString();
    const Tree copied = filesBelow(tmp_.path() + QStringLiteral("/recd/QQRecList/中途关闭"));
    // QMap == compares every relative path and its bytes. On failure, the counts of copied and
    // expected files are printed.
    EXPECT_TRUE(copied == expected) << copied.size() << " of " << expected.size() << " files";
    faults::record("close mid-job", "transfer window closed during a one-key transfer", rc == 0 && copied == expected);
}
