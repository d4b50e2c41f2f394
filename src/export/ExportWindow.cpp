/*
 * Builds and runs the HTML export dialog for one conversation. openHtmlExport refuses an empty
 * view, raises an already open dialog instead of making a second one, and otherwise shows TForm11
 * modally. The dialog places its controls at fixed positions and writes each style pick into the
 * caller's int. On "开始导出" it turns its check boxes, page size and optional date range into an
 * HtmlExportRequest for exportHtml, whose progress callbacks drive the two bars. The whole-account
 * button passes the same choices to AccountExportWindow instead. A busy object from the factory,
 * or DisabledOnly when none was given, lives for the length of the export call.
 */
#include "export/ExportWindow.h"

#include "stats/StatsSvg.h"

#include "export/AccountExportWindow.h"
#include "export/ExportWindowPreviews.h"
#include "export/GridExport.h"
#include "export/HtmlExport.h"
#include "platform/EventPump.h"
#include "platform/FileDialog.h"
#include "platform/LongJob.h"
#include "platform/MessageBox.h"
#include "store/Account.h"
#include "store/Conversations.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

namespace exporting {
namespace {

// The one open dialog. The QPointer turns null when the dialog is deleted on close, so the next
// call builds a new one.
QPointer<TForm11> g_form11;

// A preview picture that selects its style when clicked.
class PreviewImage : public QLabel {
public:
    PreviewImage(QWidget* parent, std::function<void()> onClick) : QLabel(parent), m_onClick(std::move(onClick)) {}

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Only a left click selects; other buttons are ignored.
        if (event->button() == Qt::LeftButton)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

// The frame around the chosen preview: no fill, 2-pixel pen RGB (255, 185, 65).
class FrameShape : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(QPen(QColor(255, 185, 65), 2));
        p.setBrush(Qt::NoBrush);
        // Pulling the rectangle in by 1 pixel keeps the 2-pixel pen, which is centred on the edge,
        // inside the widget.
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

// Without the application's notice the window at least takes no input while it works.
class DisabledOnly : public ExportBusy {
public:
    // Enabling again in the destructor restores the window on any exit from the export scope. The
    // QPointer skips a caller that was deleted in the meantime.
    explicit DisabledOnly(QWidget* caller) : m_caller(caller)
    {
        if (m_caller)
            m_caller->setEnabled(false);
    }
    ~DisabledOnly() override
    {
        if (m_caller)
            m_caller->setEnabled(true);
    }
    // The text is ignored; each update only lets queued events run.
    void setText(const QString&) override { platform::pumpEvents(); }

private:
    QPointer<QWidget> m_caller;
};

// Preview positions (left, top) of Image1 … Image8 and the style each selects.
struct PreviewPlace {
    int left, top, style;
};
// Entry i belongs to Image(i+1), and styles do not follow the index. For example, Image2 at (306,
// 73) selects style 3, matching the ImageNClick handlers. previewOf searches this table.
constexpr PreviewPlace kPreviews[8] = {
    {31, 72, 1}, {306, 73, 3}, {168, 73, 2}, {443, 73, 4}, {306, 161, 7}, {443, 161, 8}, {168, 161, 6}, {31, 160, 5},
};

}  // namespace

ExportErrorReporter errorBoxReporter()
{
    // The box has no parent window.
    return [](const QString& message) { platform::fail(nullptr, message); };
}

ExportSubject friendSubject(const store::RecordStore& session, const QString& displayName)
{
    ExportSubject subject;
    subject.number = session.conversation.currentFriend;
    subject.displayName = displayName;
    subject.stamp = session.conversation.conversationStamp;
    subject.account = session.account;
    return subject;
}

void openHtmlExport(QWidget* mainWindow, const store::ResultTable& friendView, const ExportSubject& subject,
                    int& pageStyle, ExportBusyFactory busy)
{
    // The empty check comes before the reuse of an open dialog, so an empty view is refused even
    // then.
    if (friendView.rowCount() == 0) {
        platform::warn(mainWindow, nothingToExportMessage());
        return;
    }
    if (g_form11) {
        g_form11->raise();
        g_form11->activateWindow();
        return;
    }
    g_form11 = new TForm11(mainWindow, friendView, subject, pageStyle, std::move(busy));
    g_form11->setAttribute(Qt::WA_DeleteOnClose);
    // exec blocks until the dialog closes; WA_DeleteOnClose then deletes it, which clears
    // g_form11.
    g_form11->exec();
}

TForm11::TForm11(QWidget* parent, const store::ResultTable& rows, const ExportSubject& subject, int& pageStyle,
                 ExportBusyFactory busy)
    : QDialog(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_rows(rows),
      m_subject(subject),
      m_pageStyle(pageStyle),
      m_busy(std::move(busy))
{
    setObjectName(QStringLiteral("TForm11"));
    setWindowTitle(QStringLiteral("高级导出"));
    setFixedSize(600, 352);
    // With no factory, the default one only disables the dialog during the export.
    if (!m_busy)
        m_busy = [](QWidget* caller, const QString&) { return std::make_unique<DisabledOnly>(caller); };
    buildControls();
    // Runs after buildControls, because selectStyle needs Image and Shape5.
    selectStyle(m_pageStyle);
    if (parent)
        move(parent->geometry().center() - rect().center());
}

void TForm11::buildControls()
{
    auto named = [](auto* widget, const char* name) {
        widget->setObjectName(QLatin1String(name));
        return widget;
    };
    cxProgressBar1 = named(new QProgressBar(this), "cxProgressBar1");
    cxProgressBar1->setGeometry(0, 0, 600, 10);
    cxProgressBar2 = named(new QProgressBar(this), "cxProgressBar2");
    cxProgressBar2->setGeometry(0, 342, 600, 10);
    for (QProgressBar* bar : {cxProgressBar1, cxProgressBar2}) {
        bar->setTextVisible(false);
        // A range of 0..1 at value 0 shows an empty bar until the export sets the real ranges.
        bar->setRange(0, 1);
        bar->setValue(0);
    }

    ACheckBox1 = named(new QCheckBox(QStringLiteral("导出语音到页面"), this), "ACheckBox1");
    ACheckBox1->setGeometry(31, 24, 120, 20);
    ICheckBox1 = named(new QCheckBox(QStringLiteral("导出图片到页面"), this), "ICheckBox1");
    ICheckBox1->setGeometry(160, 24, 120, 20);
    PageCheckBox1 = named(new QCheckBox(QStringLiteral("分页导出"), this), "PageCheckBox1");
    PageCheckBox1->setGeometry(290, 24, 80, 20);
    for (QCheckBox* box : {ACheckBox1, ICheckBox1, PageCheckBox1})
        box->setChecked(true);
    auto* perPage = new QLabel(QStringLiteral("每页显示"), this);
    perPage->setGeometry(378, 24, 56, 20);
    PageComboBox1 = named(new QComboBox(this), "PageComboBox1");
    PageComboBox1->addItems(htmlPageSizes());
    PageComboBox1->setEditable(false);
    PageComboBox1->setGeometry(436, 22, 80, 24);
    auto* records = new QLabel(QStringLiteral("条记录"), this);
    records->setGeometry(522, 24, 50, 20);

    auto* hint = new QLabel(QStringLiteral("点击选择您喜欢的页面样式！"), this);
    hint->setGeometry(31, 48, 300, 20);

    Shape5 = named(new FrameShape(this), "Shape5");
    // Clicks pass through the frame to the preview beneath it, since the frame is raised above the
    // previews.
    Shape5->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (int i = 0; i < 8; ++i) {
        const PreviewPlace place = kPreviews[i];
        // place is captured by value, so each preview keeps its own style after the loop ends.
        auto* image = new PreviewImage(this, [this, place] { selectStyle(place.style); });
        image->setObjectName(QStringLiteral("Image%1").arg(i + 1));
        image->setGeometry(place.left, place.top, kPreviewWidth, kPreviewHeight);
        image->setPixmap(stylePreview(place.style));
        image->setCursor(Qt::PointingHandCursor);
        image->setToolTip(QStringLiteral("点击查看演示页面"));
        Image[i] = image;
    }

    // The date range: both ends included, preset to the conversation's first and last day.
    RangeCheckBox1 = named(new QCheckBox(QStringLiteral("按日期导出"), this), "RangeCheckBox1");
    RangeCheckBox1->setGeometry(31, 255, 92, 22);
    FromDateEdit1 = named(new QDateEdit(this), "FromDateEdit1");
    FromDateEdit1->setGeometry(124, 253, 104, 26);
    auto* until = new QLabel(QStringLiteral("至"), this);
    until->setGeometry(232, 255, 16, 22);
    ToDateEdit1 = named(new QDateEdit(this), "ToDateEdit1");
    ToDateEdit1->setGeometry(250, 253, 104, 26);
    // The presets come from all rows, ignoring any range; the times are seconds since the epoch,
    // converted to local dates.
    const ConversationRows all(m_rows, m_subject.group);
    for (QDateEdit* edit : {FromDateEdit1, ToDateEdit1}) {
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setCalendarPopup(true);
        edit->setEnabled(false);
        // The date edits are enabled only while "按日期导出" is checked.
        connect(RangeCheckBox1, &QCheckBox::toggled, edit, &QWidget::setEnabled);
    }
    FromDateEdit1->setDate(QDateTime::fromSecsSinceEpoch(all.firstTime()).date());
    ToDateEdit1->setDate(QDateTime::fromSecsSinceEpoch(all.lastTime()).date());

    cxButton3 = named(new QPushButton(QStringLiteral("开始导出"), this), "cxButton3");
    cxButton3->setGeometry(366, 250, 100, 32);
    cxButton3->setDefault(true);
    connect(cxButton3, &QPushButton::clicked, this, &TForm11::cxButton3Click);
    AllButton1 = named(new QPushButton(QStringLiteral("导出全部记录"), this), "AllButton1");
    AllButton1->setGeometry(474, 250, 100, 32);
    connect(AllButton1, &QPushButton::clicked, this, &TForm11::AllButton1Click);

    auto* bottom =
        named(new QLabel(QStringLiteral(
                             "导出的页面包含文字、图片、语音，可直接查看图片，播放语音，Html文件可直接用浏览器打开，"
                             "可存储在任何地方，甚至可以上传到网站服务器实现在线访问，妈妈再也不用担心我丢失记录了！"),
                         this),
              "BottomPanel");
    bottom->setGeometry(16, 292, 568, 44);
    bottom->setWordWrap(true);
    bottom->setStyleSheet(QStringLiteral("color: #555;"));
}

QLabel* TForm11::previewOf(int style) const
{
    for (int i = 0; i < 8; ++i)
        if (kPreviews[i].style == style)
            return Image[i];
    // A style missing from the table falls back to Image1's frame, while m_pageStyle still keeps
    // the style given.
    return Image[0];
}

void TForm11::selectStyle(int style)
{
    m_pageStyle = style;
    const QLabel* image = previewOf(style);
    // The frame is 2 pixels larger on each side. For example, the preview at (31, 72) gets a frame
    // at (29, 70) that is 4 pixels wider and taller.
    Shape5->setGeometry(image->x() - 2, image->y() - 2, image->width() + 4, image->height() + 4);
    // Raising the frame after moving it keeps it drawn over the previews.
    Shape5->raise();
}

bool TForm11::chosenRange(DateRange* range)
{
    *range = DateRange();
    if (!RangeCheckBox1->isChecked())
        return true;
    // Equal dates are accepted: a single day, since both ends are included.
    if (FromDateEdit1->date() > ToDateEdit1->date()) {
        platform::warn(this, store::dateRangeReversedMessage());
        return false;
    }
    range->from = FromDateEdit1->date();
    range->to = ToDateEdit1->date();
    return true;
}

void TForm11::AllButton1Click()
{
    AccountExportRequest request;
    if (!chosenRange(&request.range))
        return;
    request.dataFolder = m_subject.account.dataFolder;
    request.account = m_subject.account.account;
    request.style = m_pageStyle;
    // toInt gives 0 when the chosen text is not a number.
    request.pageSize = PageComboBox1->currentText().toInt();
    request.paged = PageCheckBox1->isChecked();
    request.pictures = ICheckBox1->isChecked();
    request.voice = ACheckBox1->isChecked();
    AccountExportWindow window(this, request);
    window.exec();
}

void TForm11::cxButton3Click()
{
    DateRange range;
    if (!chosenRange(&range))
        return;
    // Refuses a range with no rows before asking for a file name.
    if (ConversationRows(m_rows, m_subject.group, range).count() == 0) {
        platform::warn(this, emptyRangeMessage());
        return;
    }
    const QString file = platform::chooseSaveFile(this, QString(), QString(), QStringLiteral("网页文件 (*.html)"),
                                                  nullptr, QStringLiteral(".html"));
    // Cancelling the file dialog gives an empty name and ends the export.
    if (file.isEmpty())
        return;
    HtmlExportRequest request;
    request.chosenFile = file;
    request.group = m_subject.group;
    request.friendQQ = m_subject.number;
    request.displayName = m_subject.displayName;
    request.range = range;
    // A group's stamp comes from the first row of the whole table, so copied media names do not
    // depend on the range.
    request.stamp = m_subject.group ? ConversationRows(m_rows, true).stamp() : m_subject.stamp;
    request.mediaFolders = media::mediaFoldersOf(m_subject.account);
    request.style = m_pageStyle;
    request.pageSize = PageComboBox1->currentText().toInt();
    request.paged = PageCheckBox1->isChecked();
    request.pictures = ICheckBox1->isChecked();
    request.voice = ACheckBox1->isChecked();
    request.statsHeader = stats::conversationOverviewHtml(
        m_subject.account, m_subject.group ? stats::Scope::Group : stats::Scope::Friend, m_subject.number, range,
        QStringLiteral("聊天统计"));

    HtmlExportResult result;
    {
        const platform::LongJob job;
        const std::unique_ptr<ExportBusy> busy = m_busy(this, QStringLiteral("正在导出记录，请稍候..."));
        HtmlExportProgress progress;
        progress.reportError = errorBoxReporter();
        // busy is captured by reference; it outlives exportHtml because it is destroyed only at
        // the end of the scope.
        progress.busyText = [&busy](const QString& text) { busy->setText(text); };
        progress.pagesStarted = [this](int pages) {
            cxProgressBar2->setRange(0, pages);
            cxProgressBar2->setValue(0);
        };
        progress.pageWritten = [this](int page) { cxProgressBar2->setValue(page); };
        progress.rowsStarted = [this](int rows) {
            cxProgressBar1->setRange(0, rows);
            cxProgressBar1->setValue(0);
        };
        progress.rowWritten = [this] {
            const int value = cxProgressBar1->value() + 1;
            cxProgressBar1->setValue(value);
            // Events are pumped once every 256 rows, for example at 256 and 512, so the bar
            // repaints during long exports.
            if (value % 256 == 0)
                platform::pumpEvents();
        };
        result = exportHtml(m_rows, request, progress);
    }
    // HeaderFailed and WriteFailed show different boxes; any other status shows nothing.
    if (result.status == HtmlExportResult::HeaderFailed)
        platform::showMessage(this, platform::BoxIcon::Error, QStringLiteral("提示"), result.message);
    else if (result.status == HtmlExportResult::WriteFailed)
        platform::fail(this, result.message);
}

}  // namespace exporting
