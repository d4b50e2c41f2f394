// "导出" through Qt's own save dialog rather than the test answers: the user types a bare
// name and switches to the web page filter; the page is saved with ".htm" added.
#include "ExportTestData.h"
#include "export/GridExportDialog.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace exporttest;

namespace {

// Drives the dialog once it is up: type `name`, pick filter `filterIndex`, press Save.
void answerRealDialog(const QString& name, int filterIndex, QString* seenFilters, int attempts = 100)
{
    QTimer::singleShot(50, [=] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (attempts > 0)  // not shown yet
                answerRealDialog(name, filterIndex, seenFilters, attempts - 1);
            return;
        }
        *seenFilters = dialog->nameFilters().join(QStringLiteral(";;"));
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        if (!types || !edit || !buttons) {
            dialog->reject();
            return;
        }
        // What a click on the filter list does.
        types->setCurrentIndex(filterIndex);
        emit types->activated(filterIndex);
        emit types->textActivated(types->itemText(filterIndex));
        edit->setText(name);
        buttons->button(QDialogButtonBox::Save)->click();
    });
}

TEST(RealSaveDialog, BareNameGetsTheExtensionOfTheFilterSwitchedTo)
{
    QTemporaryDir dir;
    MessageTable table(dir.path(), {{QStringLiteral("文字"),
                                     QStringLiteral("我"),
                                     QStringLiteral("你好"),
                                     QStringLiteral("2013-06-08 10:00"),
                                     1,
                                     {},
                                     0}});
    ASSERT_TRUE(table.ok());
    platform::test::answerDialogs(false);
    platform::test::clearBoxes();
    exporting::GridExportDialogState state;

    QString filters;
    answerRealDialog(dir.filePath(QStringLiteral("page")), 1, &filters);
    const bool written = exporting::runGridExport(nullptr, table.result(), state);
    platform::test::answerDialogs(true);

    EXPECT_EQ(filters, exporting::gridExportFilters());
    ASSERT_TRUE(written);
    QFile page(dir.filePath(QStringLiteral("page.htm")));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << QDir(dir.path()).entryList(QDir::Files).join(' ').toStdString();
    EXPECT_TRUE(page.read(15) == "<!DOCTYPE html>");
    EXPECT_EQ(state.defaultExtension, QStringLiteral(".htm"));
    EXPECT_TRUE(platform::test::shownBoxes().empty());
}

}  // namespace
