// The "从备份导入" window, answered through the platform seams: it lists the remembered
// folder's backups, refuses a missing or wrong password, imports with the right one, and
// keeps the password nowhere.
#include "BackupTestUtil.h"

#include "core/Settings.h"
#include "backup/BackupSettings.h"
#include "backup/KeyBag.h"
#include "backup/TBackupImportWindow.h"
#include "device/TransferNameDialog.h"
#include "fixtures/BackupWriter.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

#include <gtest/gtest.h>

namespace {

class BackupWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        settingsFile_ = tmp_.filePath(QStringLiteral("VeskWX.Dat"));
        core::openSettings(settingsFile_);
        ASSERT_TRUE(core::settings().writeString(QLatin1String(core::keys::Global), QLatin1String(core::keys::RecD),
                                                 tmp_.path() + QLatin1Char('/')));
        ASSERT_TRUE(core::settings().writeString(QLatin1String(backup::kBackupFolderSection),
                                                 QLatin1String(backup::kBackupFolderKey),
                                                 tmp_.path() + QStringLiteral("/backups")));
        // As iOS and hosts write it: Manifest.db in journal mode WAL, Manifest.plist
        // Applications, an empty app list, QQ.db stored longer than recorded.
        fixtures::BackupOptions options;
        options.password = "口令123";
        options.rounds = 2;
        options.wal = true;
        options.applications = true;
        options.emptyAppList = true;
        options.sizeOffsets.insert(QStringLiteral("Documents/contents/356812047/QQ.db"), -4096);
        QString error;
        ASSERT_TRUE(fixtures::writeBackup(backuptest::demoData(), tmp_.path() + QStringLiteral("/backups/one"), options,
                                          &error))
            << qPrintable(error);
        platform::test::recordBoxes(true);
        platform::test::clearBoxes();
    }
    void TearDown() override { core::closeSettings(); }

    // Answers the naming window that the import button opens with `name`.
    // Answers the transfer name dialog with `name` once it shows (the password is checked
    // first, with window messages running meanwhile); named_ counts the answers.
    void nameNextTransfer(const QString& name)
    {
        namer_ = std::make_unique<QTimer>();
        namer_->setInterval(10);
        QObject::connect(namer_.get(), &QTimer::timeout, [this, name] {
            auto* naming = dynamic_cast<TForm15*>(QApplication::activeModalWidget());
            if (!naming)
                return;
            ++named_;
            namer_->stop();
            naming->Edit1->setText(name);
            naming->cxButton1->click();
        });
        namer_->start();
    }
    std::unique_ptr<QTimer> namer_;
    int named_ = 0;

    QString lastLog(const TBackupImportWindow& w) const
    {
        return w.lvLog->count() ? w.lvLog->item(w.lvLog->count() - 1)->text() : QString();
    }

    QTemporaryDir tmp_;
    QString settingsFile_;
};

TEST_F(BackupWindow, ListsAndImportsWithThePassword)
{
    TBackupImportWindow window(nullptr, TransferWindowHooks());
    ASSERT_EQ(window.lvBackups->topLevelItemCount(), 1);
    const QTreeWidgetItem* item = window.lvBackups->topLevelItem(0);
    EXPECT_EQ(item->text(0), QStringLiteral("小王的iPhone"));
    EXPECT_EQ(item->text(3), QStringLiteral("是"));
    EXPECT_EQ(item->text(4), QStringLiteral("是"));
    EXPECT_EQ(item->text(5), QStringLiteral("完成"));

    window.importClick();  // no password yet
    ASSERT_EQ(platform::test::shownBoxes().size(), 1u);
    EXPECT_EQ(platform::test::shownBoxes()[0].text, QStringLiteral("这是加密的备份，请输入备份密码"));

    // A wrong password is told before the name is asked for.
    window.edPassword->setText(QStringLiteral("错的"));
    nameNextTransfer(QStringLiteral("备份一"));
    window.importClick();
    EXPECT_TRUE(lastLog(window).endsWith(QStringLiteral("   备份密码不正确")));
    EXPECT_EQ(named_, 0);
    EXPECT_TRUE(window.importedName().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(tmp_.path() + QStringLiteral("/QQRecList/备份一")));
    EXPECT_TRUE(window.edPassword->isEnabled());
    EXPECT_EQ(window.btImport->text(), QStringLiteral("开始导入"));

    window.edPassword->setText(QStringLiteral("口令123"));
    nameNextTransfer(QStringLiteral("备份一"));
    window.importClick();
    EXPECT_EQ(named_, 1);
    EXPECT_TRUE(lastLog(window).endsWith(QStringLiteral("   导入结束！！！"))) << qPrintable(lastLog(window));
    EXPECT_EQ(window.importedName(), QStringLiteral("备份一"));
    EXPECT_TRUE(window.edPassword->text().isEmpty());
    EXPECT_EQ(backuptest::treeListing(tmp_.path() + QStringLiteral("/QQRecList/备份一")),
              backuptest::treeListing(backuptest::demoData()));

    // The password is not in the settings file nor in the log.
    QFile settings(settingsFile_);
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_FALSE(settings.readAll().contains(QByteArray("口令123")));
    for (int i = 0; i < window.lvLog->count(); ++i)
        EXPECT_FALSE(window.lvLog->item(i)->text().contains(QStringLiteral("口令")));
}

// Closing the window during the key derivation (as many rounds as Apple's own: seconds of
// work) asks, then stops it: the window closes and no transfer folder is left.
TEST_F(BackupWindow, ClosingStopsTheDerivation)
{
    fixtures::BackupOptions options;
    options.password = "口令123";
    options.rounds = 2;
    options.changeKeyBag = [](backup::KeyBag* bag) { bag->dpIterations = backup::kMaxFirstStepRounds; };
    QString error;
    ASSERT_TRUE(fixtures::writeBackup(backuptest::demoData(), tmp_.path() + QStringLiteral("/backups/one"), options,
                                      &error))
        << qPrintable(error);
    TBackupImportWindow window(nullptr, TransferWindowHooks());
    window.show();
    window.edPassword->setText(QStringLiteral("口令123"));
    nameNextTransfer(QStringLiteral("停下"));
    platform::test::pushOkCancel(true);
    QTimer::singleShot(300, &window, [&window] { window.close(); });
    window.importClick();
    EXPECT_FALSE(window.isVisible());
    ASSERT_EQ(platform::test::shownBoxes().size(), 1u);
    EXPECT_EQ(platform::test::shownBoxes()[0].text, QStringLiteral("正在导入，要停止导入吗？"));
    EXPECT_TRUE(window.importedName().isEmpty());
    EXPECT_TRUE(window.edPassword->text().isEmpty());
    EXPECT_EQ(named_, 0);
    EXPECT_FALSE(QFileInfo::exists(tmp_.path() + QStringLiteral("/QQRecList/停下")));
}

// "开始导入" turns into "停止导入" while the import runs: pressing it stops the import, and
// the transfer folder it was making is taken away.
TEST_F(BackupWindow, TheImportButtonStopsTheImport)
{
    TBackupImportWindow window(nullptr, TransferWindowHooks());
    window.show();
    window.edPassword->setText(QStringLiteral("口令123"));
    nameNextTransfer(QStringLiteral("停下"));
    QString shownWhileRunning;
    // Pressed at the first look the import gives the window once the name is in.
    QTimer presser;
    presser.setInterval(0);
    QObject::connect(&presser, &QTimer::timeout, [&] {
        if (named_ == 1 && window.btImport->text() == QStringLiteral("停止导入")) {
            shownWhileRunning = window.btImport->text();
            presser.stop();
            window.btImport->click();
        }
    });
    presser.start();
    window.importClick();
    EXPECT_EQ(shownWhileRunning, QStringLiteral("停止导入"));
    EXPECT_TRUE(lastLog(window).endsWith(QStringLiteral("导入已取消"))) << qPrintable(lastLog(window));
    EXPECT_TRUE(window.importedName().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(tmp_.path() + QStringLiteral("/QQRecList/停下")));
    EXPECT_EQ(window.btImport->text(), QStringLiteral("开始导入"));
}

}  // namespace
