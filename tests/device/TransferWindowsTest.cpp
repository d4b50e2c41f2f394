// The naming window and the folder chooser, answered through the platform seams.
#include "core/Settings.h"
#include "device/TransferFolderChooser.h"
#include "device/TransferNameDialog.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

// Each test gets its own temporary folder holding the settings file, with RecD pointing at that
// folder and the transfer root QQRecList under it. The recorded message boxes are cleared so that
// a test sees only the boxes it causes.
class TransferWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        core::openSettings(tmp_.filePath(QStringLiteral("VeskWX.Dat")));
        // RecD gets a trailing slash. The last test expects the chooser to create exactly root_,
        // so the forms build that path from this value.
        ASSERT_TRUE(core::settings().writeString(QLatin1String(core::keys::Global), QLatin1String(core::keys::RecD),
                                                 tmp_.path() + QLatin1Char('/')));
        root_ = tmp_.path() + QStringLiteral("/QQRecList");
        platform::test::clearBoxes();
    }
    void TearDown() override { core::closeSettings(); }

    std::vector<platform::ShownBox>& boxes() { return platform::test::shownBoxes(); }

    QTemporaryDir tmp_;
    QString root_;
};

}  // namespace

TEST_F(TransferWindowsTest, NamingWindowRefusesAndAccepts)
{
    // This folder already exists so that typing its name brings up the overwrite question.
    ASSERT_TRUE(QDir().mkpath(root_ + QStringLiteral("/旧的")));
    TForm15 form(nullptr, root_);
    struct Step {
        const char* typed;
        platform::BoxIcon icon;
        const char* message;
        bool accepted;
    };
    // The answers are queued in order: the first overwrite question (fourth step) gets Cancel, the
    // second (fifth step) gets OK.
    platform::test::pushOkCancel(false);
    platform::test::pushOkCancel(true);
    // Blank input only warns, while a slash or ".." is refused as a folder name. An existing name
    // asks before overwriting, and the padded " 旧的 " is trimmed, so it still matches the existing
    // folder.
    const Step steps[] = {
        {"   ", platform::BoxIcon::Warning, "起个名字吧！", false},
        {"8/18", platform::BoxIcon::Error, "目录名称不能包含 / \\ : * ? \" < > | ", false},
        {"..", platform::BoxIcon::Error, "目录名称不能包含 / \\ : * ? \" < > | ", false},
        {"旧的", platform::BoxIcon::Warning, "已存在同名目录，需要覆盖吗？", false},   // Cancel
        {" 旧的 ", platform::BoxIcon::Warning, "已存在同名目录，需要覆盖吗？", true},  // OK
    };
    for (const Step& s : steps) {
        // The boxes and the result are reset on every step so that an earlier step cannot satisfy
        // a later expectation.
        platform::test::clearBoxes();
        form.setResult(0);
        form.Edit1->setText(QString::fromUtf8(s.typed));
        form.cxButton1Click();
        // This is an ASSERT so that boxes()[0] below is never read from an empty list.
        ASSERT_EQ(boxes().size(), 1u) << s.typed;
        EXPECT_EQ(boxes()[0].icon, s.icon) << s.typed;
        EXPECT_EQ(boxes()[0].text, QString::fromUtf8(s.message)) << s.typed;
        EXPECT_EQ(form.result() == QDialog::Accepted, s.accepted) << s.typed;
    }
    // The accepted name is stored trimmed.
    EXPECT_EQ(form.transferName(), QStringLiteral("旧的"));

    // A name with no matching folder is accepted with no box at all, and the surrounding spaces
    // are still trimmed.
    TForm15 fresh(nullptr, root_);
    fresh.Edit1->setText(QStringLiteral("  8月18号的聊天记录 "));
    platform::test::clearBoxes();
    fresh.cxButton1Click();
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(fresh.transferName(), QStringLiteral("8月18号的聊天记录"));
}

TEST_F(TransferWindowsTest, ChooserListsFoldersOnlyAndHandsTheChosenOneToTheMainWindow)
{
    // A folder and a plain file sit side by side; only the folder may be listed.
    ASSERT_TRUE(QDir().mkpath(root_ + QStringLiteral("/8月18号的聊天记录")));
    QFile file(root_ + QStringLiteral("/a file.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    QStringList chosen;
    int browsed = 0;
    FolderChooserHooks hooks;
    hooks.selDs = [&](const QString& path) { chosen << path; };
    hooks.selD = [&] { ++browsed; };
    TForm13 form(nullptr, hooks);
    form.FormShow();
    ASSERT_EQ(form.cxListBox1->count(), 1) << "only the folder is listed";
    EXPECT_EQ(form.cxListBox1->item(0)->text(), QStringLiteral("8月18号的聊天记录"));

    // With nothing selected, the double-click does nothing silently, while the button and N1 each
    // warn once, and selDs is never called.
    form.cxListBox1->clearSelection();
    form.cxListBox1DblClick();
    form.cxButton1Click();
    form.N1Click();
    EXPECT_TRUE(chosen.isEmpty());
    ASSERT_EQ(boxes().size(), 2u) << "the button and the pop-up item warn, the double-click does not";
    for (const platform::ShownBox& b : boxes()) {
        EXPECT_EQ(b.caption, QStringLiteral("警告"));
        EXPECT_EQ(b.text, QStringLiteral("至少选择一个目录！"));
    }

    // Once row 0 is selected, N1 opens the folder through the shell seam instead of choosing it,
    // and the double-click passes the folder's full path to selDs.
    form.cxListBox1->setCurrentRow(0);
    platform::test::openedTargets().clear();
    form.N1Click();
    EXPECT_EQ(platform::test::openedTargets(), QStringList{root_ + QStringLiteral("/8月18号的聊天记录")});
    form.cxListBox1DblClick();
    EXPECT_EQ(chosen, QStringList{root_ + QStringLiteral("/8月18号的聊天记录")});

    // BitBtn5 only calls the selD hook.
    form.BitBtn5Click();
    EXPECT_EQ(browsed, 1);
}

// The newest folder comes first and is chosen; what an overwrite builds beside a folder is
// not listed.
TEST_F(TransferWindowsTest, ChooserListsTheNewestFolderFirstAndChoosesIt)
{
    // Modification times are set relative to now on the filesystem clock, giving 三月 1 h, 二月 24 h
    // and 一月 48 h. The .chatvane-new- folder is the newest of all but must not appear in the list.
    const auto now = std::filesystem::file_time_type::clock::now();
    const struct {
        const char* name;
        int hoursAgo;
    } folders[] = {{"一月", 48}, {"三月", 1}, {"二月", 24}, {".chatvane-new-一月", 0}};
    for (const auto& f : folders) {
        const QString path = root_ + QLatin1Char('/') + QString::fromUtf8(f.name);
        ASSERT_TRUE(QDir().mkpath(path));
        std::filesystem::last_write_time(path.toStdString(), now - std::chrono::hours(f.hoursAgo));
    }
    QStringList chosen;
    FolderChooserHooks hooks;
    hooks.selDs = [&](const QString& path) { chosen << path; };
    TForm13 form(nullptr, hooks);
    form.FormShow();
    QStringList listed;
    for (int i = 0; i < form.cxListBox1->count(); ++i)
        listed << form.cxListBox1->item(i)->text();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("三月"), QStringLiteral("二月"), QStringLiteral("一月")}));
    // No row is picked by hand, so the button chooses the row preselected when the form is shown,
    // which is the newest.
    form.cxButton1Click();
    EXPECT_EQ(chosen, QStringList{root_ + QStringLiteral("/三月")});
}

TEST_F(TransferWindowsTest, ChooserMakesAMissingTransferRoot)
{
    // SetUp creates only the temporary folder, so the root is missing until the chooser's
    // constructor makes it; the list then stays empty.
    ASSERT_FALSE(QDir(root_).exists());
    TForm13 form(nullptr, {});
    EXPECT_TRUE(QDir(root_).exists());
    form.FormShow();
    EXPECT_EQ(form.cxListBox1->count(), 0);
}
