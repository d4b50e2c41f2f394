/*
 * A fixed-size dialog that asks for an export folder and formats, then runs exportAccount on a
 * copy of the request it was built with. While the export runs, the inputs are disabled and
 * progress callbacks write the current conversation and page to a label and two bars. Closing or
 * pressing Escape during the run only sets m_cancel, which the export polls through
 * progress.cancelled, and m_closeAsked, so the dialog closes once the result is shown. All of this
 * happens inside StartButtonClick, which returns only after exportAccount has returned.
 */
#include "export/AccountExportWindow.h"

#include "platform/FileDialog.h"
#include "platform/LongJob.h"
#include "platform/MessageBox.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace exporting {

// m_base carries every choice except folder and formats; each start copies it, so one run leaves
// it unchanged for the next.
AccountExportWindow::AccountExportWindow(QWidget* parent, const AccountExportRequest& base)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint),
      m_base(base)
{
    setObjectName(QStringLiteral("AccountExportWindow"));
    setWindowTitle(QStringLiteral("导出全部记录"));
    setFixedSize(460, 270);
    // Returns the same typed pointer, so creating, naming and storing a widget fit in one
    // expression.
    auto named = [](auto* widget, const char* name) {
        widget->setObjectName(QLatin1String(name));
        return widget;
    };
    auto* to = new QLabel(QStringLiteral("导出到："), this);
    to->setGeometry(16, 16, 56, 24);
    FolderEdit = named(new QLineEdit(this), "FolderEdit");
    FolderEdit->setGeometry(72, 16, 290, 24);
    BrowseButton = named(new QPushButton(QStringLiteral("浏览..."), this), "BrowseButton");
    BrowseButton->setGeometry(370, 15, 74, 26);
    connect(BrowseButton, &QPushButton::clicked, this, &AccountExportWindow::BrowseButtonClick);

    auto* forms = new QLabel(QStringLiteral("导出格式："), this);
    forms->setGeometry(16, 50, 70, 22);
    HtmlCheckBox = named(new QCheckBox(QStringLiteral("网页"), this), "HtmlCheckBox");
    HtmlCheckBox->setGeometry(86, 50, 70, 22);
    HtmlCheckBox->setChecked(true);
    TextCheckBox = named(new QCheckBox(QStringLiteral("文本"), this), "TextCheckBox");
    TextCheckBox->setGeometry(160, 50, 70, 22);
    JsonCheckBox = named(new QCheckBox(QStringLiteral("JSON"), this), "JsonCheckBox");
    JsonCheckBox->setGeometry(234, 50, 70, 22);

    auto* note = new QLabel(
        QStringLiteral("每个好友和群一个文件夹，另有 index.html 列出全部会话。页面样式、分页、图片、语音和日期范围"
                       "沿用高级导出窗口的选择。再次导出到同一文件夹时，只重写有变化的会话。"),
        this);
    note->setGeometry(16, 80, 428, 60);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #555;"));

    StatusLabel = named(new QLabel(this), "StatusLabel");
    StatusLabel->setGeometry(16, 150, 428, 22);
    ConversationBar = named(new QProgressBar(this), "ConversationBar");
    ConversationBar->setGeometry(16, 176, 428, 12);
    PageBar = named(new QProgressBar(this), "PageBar");
    PageBar->setGeometry(16, 194, 428, 8);
    // A range of 0..1 at 0 shows an empty bar until the first callback sets real ranges.
    for (QProgressBar* bar : {ConversationBar, PageBar}) {
        bar->setTextVisible(false);
        bar->setRange(0, 1);
        bar->setValue(0);
    }

    StartButton = named(new QPushButton(QStringLiteral("开始导出"), this), "StartButton");
    StartButton->setGeometry(110, 220, 110, 32);
    StartButton->setDefault(true);
    connect(StartButton, &QPushButton::clicked, this, &AccountExportWindow::StartButtonClick);
    StopButton = named(new QPushButton(QStringLiteral("停止导出"), this), "StopButton");
    StopButton->setGeometry(240, 220, 110, 32);
    StopButton->setEnabled(false);
    connect(StopButton, &QPushButton::clicked, this, &AccountExportWindow::StopButtonClick);
    // Centred over the parent; without a parent, placement is left to Qt.
    if (parent)
        move(parent->geometry().center() - rect().center());
}

void AccountExportWindow::BrowseButtonClick()
{
    // The current text is the starting folder; a cancelled dialog returns empty and leaves the
    // field as it was.
    const QString folder = platform::chooseFolder(this, QStringLiteral("选择导出文件夹"), FolderEdit->text());
    if (!folder.isEmpty())
        FolderEdit->setText(folder);
}

void AccountExportWindow::closeEvent(QCloseEvent* event)
{
    // Closing while it runs stops the export; the window goes once the page in hand is saved.
    if (m_running) {
        m_cancel = true;
        m_closeAsked = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// QDialog routes Escape through reject, so during a run Escape is handled like the close button:
// stop and close later.
void AccountExportWindow::reject()
{
    if (m_running) {
        m_cancel = true;
        m_closeAsked = true;
    } else
        QDialog::reject();
}

void AccountExportWindow::StartButtonClick()
{
    if (m_running)
        return;
    // An empty folder opens the folder dialog first; if that is dismissed, the second check ends
    // the click without starting.
    if (FolderEdit->text().trimmed().isEmpty())
        BrowseButtonClick();
    if (FolderEdit->text().trimmed().isEmpty())
        return;
    AccountExportRequest request = m_base;
    request.folder = FolderEdit->text().trimmed();
    // Flags are or-ed: web pages and JSON give 1 | 4 = 5; nothing checked gives 0 and a warning.
    request.formats = (HtmlCheckBox->isChecked() ? FormatHtml : 0) | (TextCheckBox->isChecked() ? FormatText : 0)
                      | (JsonCheckBox->isChecked() ? FormatJson : 0);
    if (request.formats == 0) {
        platform::warn(this, QStringLiteral("请至少选择一种导出格式！"));
        return;
    }

    m_running = true;
    // Reset so a stop or close from an earlier run does not end this one at once.
    m_cancel = false;
    m_closeAsked = false;
    const QList<QWidget*> inputs{FolderEdit, BrowseButton, HtmlCheckBox, TextCheckBox, JsonCheckBox, StartButton};
    for (QWidget* w : inputs)
        w->setEnabled(false);
    StopButton->setEnabled(true);
    {
        // A long job: a close or quit asked for meanwhile is held until the export ends, and
        // stops it at the next page. The window shows where it is on its own label and bars
        // (a busy notice would lie over them) and stays enabled for "停止导出".
        const platform::LongJob job;
        StatusLabel->setText(QStringLiteral("正在导出全部记录，请稍候..."));
        // Shared by the callbacks so pageWritten can append the page to the line
        // conversationStarted wrote; they capture it by reference and are used only inside this
        // block, while exportAccount runs.
        QString conversation;
        AccountExportProgress progress;
        progress.busyText = [this](const QString& text) { StatusLabel->setText(text); };
        progress.conversationStarted = [this, &conversation](int index, int total, const QString& name) {
            conversation = QStringLiteral("第 %1/%2 个会话：%3").arg(index).arg(total).arg(name);
            StatusLabel->setText(conversation);
            ConversationBar->setRange(0, total);
            // The bar counts finished conversations: starting the 3rd of 10 shows 2 of 10. The
            // page bar restarts empty for the new conversation.
            ConversationBar->setValue(index - 1);
            PageBar->setRange(0, 1);
            PageBar->setValue(0);
        };
        progress.pageWritten = [this, &conversation](int page, int pages) {
            StatusLabel->setText(conversation + QStringLiteral("，第 %1/%2 页").arg(page).arg(pages));
            // The range is set on every page because each conversation has its own page count.
            PageBar->setRange(0, pages);
            PageBar->setValue(page);
        };
        // Stops on the window's own flag or on a close or quit held by the long job.
        progress.cancelled = [this] { return m_cancel || platform::LongJob::requestHeld(); };
        progress.reportError = errorBoxReporter();
        m_result = exportAccount(request, progress);
    }
    m_running = false;
    for (QWidget* w : inputs)
        w->setEnabled(true);
    StopButton->setEnabled(false);

    switch (m_result.status) {
    case AccountExportResult::Done:
    case AccountExportResult::Stopped:
        // Done fills the bar; Stopped leaves it at the conversations finished before the stop.
        ConversationBar->setValue(m_result.status == AccountExportResult::Done ? ConversationBar->maximum()
                                                                               : ConversationBar->value());
        StatusLabel->setText(m_result.message);
        // When an index page was written, its path follows the summary on a new line.
        platform::notify(this, m_result.indexFile.isEmpty()
                                   ? m_result.message
                                   : m_result.message + QStringLiteral("\r索引页：") + m_result.indexFile);
        break;
    case AccountExportResult::HeaderFailed:
        platform::showMessage(this, platform::BoxIcon::Error, QStringLiteral("提示"), m_result.message);
        break;
    case AccountExportResult::Failed:
        platform::fail(this, m_result.message);
        break;
    }
    // m_running is already false, so the base reject closes the window the user asked to close
    // during the run.
    if (m_closeAsked)
        QDialog::reject();
}

}  // namespace exporting
