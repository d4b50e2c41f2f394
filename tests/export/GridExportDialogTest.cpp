// The "导出" handler: the refusal of an empty conversation, the dialog's two filters and
// its default extension from one run to the next, and a failed write shown to the user.
#include "ExportTestData.h"
#include "export/GridExportDialog.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace exporttest;

namespace {

const QString kXls = QStringLiteral("Excel文件 (*.xls)");
const QString kHtm = QStringLiteral("Html文件 (*.htm)");

class GridExportDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fixture's own table is in dir itself, holding one row whose text contains HTML
        // markup.
        platform::test::answerDialogs(true);
        platform::test::clearBoxes();
        table = std::make_unique<MessageTable>(dir.path(), std::vector<MessageRow>{{QStringLiteral("文字"),
                                                                                    QStringLiteral("我"),
                                                                                    QStringLiteral("<b>hi</b>"),
                                                                                    QStringLiteral("2013-06-08 10:00"),
                                                                                    1,
                                                                                    {},
                                                                                    0}});
        ASSERT_TRUE(table->ok());
    }
    QString path(const char* name) const { return QDir(dir.path()).filePath(QString::fromUtf8(name)); }
    // An unreadable file gives an empty array, so the comparison fails instead of crashing.
    static QByteArray head(const QString& file, int bytes)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.read(bytes) : QByteArray();
    }
    // The same state object is passed on every run in a test, so a test can check the default
    // extension one run leaves for the next.
    bool run() { return exporting::runGridExport(nullptr, table->result(), state); }

    QTemporaryDir dir;
    std::unique_ptr<MessageTable> table;
    exporting::GridExportDialogState state;
};

TEST_F(GridExportDialogTest, EmptyConversationIsRefusedBeforeTheDialog)
{
    // The table gets its own subfolder, because the constructor deletes grid.db in its folder, and
    // that would remove the fixture's open file.
    QDir().mkpath(path("empty"));
    MessageTable none(path("empty"), std::vector<MessageRow>{});
    ASSERT_TRUE(none.ok());
    // pendingAnswers is still 1 afterwards, which shows the dialog never took this queued name.
    platform::test::pushSaveFile(path("never.xls"));
    EXPECT_FALSE(exporting::runGridExport(nullptr, none.result(), state));
    ASSERT_EQ(platform::test::shownBoxes().size(), 1u);
    EXPECT_EQ(platform::test::shownBoxes()[0].icon, platform::BoxIcon::Warning);
    EXPECT_EQ(platform::test::shownBoxes()[0].caption, QStringLiteral("警告"));
    EXPECT_EQ(platform::test::shownBoxes()[0].text, QStringLiteral("没有东西可以导出！"));
    EXPECT_EQ(platform::test::pendingAnswers(), 1) << "no dialog was shown";
    EXPECT_FALSE(QFile::exists(path("never.xls")));
}

TEST_F(GridExportDialogTest, CancelWritesNothing)
{
    // No save name was queued, so the dialog gives nothing and the run ends without writing
    // anything or showing a message.
    EXPECT_FALSE(run());
    EXPECT_TRUE(platform::test::shownBoxes().empty());
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.xls"), QStringLiteral("*.htm")}, QDir::Files).isEmpty());
    EXPECT_EQ(state.defaultExtension, QStringLiteral(".xls"));
}

TEST_F(GridExportDialogTest, FilterChoosesTheWriterAndTheNextDefaultExtension)
{
    // The two filters are joined by ";;", the separator Qt file dialogs use between filters.
    EXPECT_EQ(exporting::gridExportFilters(), kXls + QStringLiteral(";;") + kHtm);

    // Filter 2: a web page, and ".htm" from now on.
    platform::test::pushSaveFile(path("page.htm"), kHtm);
    EXPECT_TRUE(run());
    EXPECT_TRUE(head(path("page.htm"), 15) == "<!DOCTYPE html>");
    EXPECT_EQ(state.defaultExtension, QStringLiteral(".htm"));

    // The next run keeps filter 2; a bare name gets ".htm".
    platform::test::pushSaveFile(path("again"));
    EXPECT_TRUE(run());
    EXPECT_TRUE(head(path("again.htm"), 15) == "<!DOCTYPE html>");

    // Filter 1: a workbook, and ".xls" from now on.
    platform::test::pushSaveFile(path("book"), kXls);
    EXPECT_TRUE(run());
    // The first eight bytes are compared with a fixed byte string, so the file came from the
    // workbook writer.
    EXPECT_EQ(head(path("book.xls"), 8), QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    EXPECT_EQ(state.defaultExtension, QStringLiteral(".xls"));

    // Any other filter counts as filter 1; the name is taken as the dialog gave it.
    platform::test::pushSaveFile(path("other.dat"), QStringLiteral("所有文件 (*)"));
    EXPECT_TRUE(run());
    EXPECT_EQ(head(path("other.dat"), 8), QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    EXPECT_EQ(state.defaultExtension, QStringLiteral(".xls"));
    EXPECT_TRUE(platform::test::shownBoxes().empty()) << "no message on success";
}

TEST_F(GridExportDialogTest, FailedWriteIsShownAsAnError)
{
    // The folder does not exist, so the write fails and the error box has to name the full path.
    platform::test::pushSaveFile(path("no/such/folder/x.xls"), kXls);
    EXPECT_FALSE(run());
    ASSERT_EQ(platform::test::shownBoxes().size(), 1u);
    EXPECT_EQ(platform::test::shownBoxes()[0].icon, platform::BoxIcon::Error);
    EXPECT_EQ(platform::test::shownBoxes()[0].caption, QStringLiteral("错误"));
    EXPECT_TRUE(platform::test::shownBoxes()[0].text.contains(path("no/such/folder/x.xls")));
}

}  // namespace
