#pragma once
// "导出全部记录": every friend and group conversation of the account being read into one
// folder, in the forms chosen here and with the export window's style, paging, media and
// date range. Shows the conversation and the page it is on, and stops cleanly on "停止导出"
// (or when a close or quit, held until the export ends, is asked for) after the page in
// hand; the index then says it stopped.
#include "export/AccountExport.h"
#include "export/ExportWindow.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace exporting {

class AccountExportWindow : public QDialog {
public:
    // `base` carries the choices of the export window (formats, folder and account are set here).
    // It shows its own progress (no busy notice over its bars).
    AccountExportWindow(QWidget* parent, const AccountExportRequest& base);

    void StartButtonClick();
    void StopButtonClick() { m_cancel = true; }
    void BrowseButtonClick();
    bool running() const { return m_running; }

    QLineEdit* FolderEdit = nullptr;
    QPushButton* BrowseButton = nullptr;
    QCheckBox* HtmlCheckBox = nullptr;
    QCheckBox* TextCheckBox = nullptr;
    QCheckBox* JsonCheckBox = nullptr;
    QLabel* StatusLabel = nullptr;
    QProgressBar* ConversationBar = nullptr;
    QProgressBar* PageBar = nullptr;
    QPushButton* StartButton = nullptr;
    QPushButton* StopButton = nullptr;

    // The result of the last run (for the caller and tests).
    const AccountExportResult& lastResult() const { return m_result; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    AccountExportRequest m_base;
    bool m_running = false;
    bool m_cancel = false;
    bool m_closeAsked = false;
    AccountExportResult m_result;
};

}  // namespace exporting
