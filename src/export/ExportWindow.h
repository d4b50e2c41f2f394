#pragma once
// The HTML export window TForm11 ("高级导出"): page style previews, media and paging
// choices, "开始导出" and two progress bars. It runs exportHtml on the friend message view
// behind the busy notice.
#include "export/ConversationRows.h"
#include "export/ExportMedia.h"
#include "export/HtmlExport.h"
#include "store/Database.h"
#include "store/RecordStore.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace exporting {

// The busy notice as the window uses it: created when the export starts (disabling the
// caller and showing `text`), destroyed when it ends, also on failure.
class ExportBusy {
public:
    virtual ~ExportBusy() = default;
    virtual void setText(const QString& text) = 0;
};
using ExportBusyFactory = std::function<std::unique_ptr<ExportBusy>(QWidget* caller, const QString& text)>;

// The "错误" box, as the export windows report media failures.
ExportErrorReporter errorBoxReporter();

// Which conversation the window exports, and the read it belongs to.
struct ExportSubject {
    bool group = false;
    QString number;               // the group's number, or the friend's
    QString displayName;          // the friend's name, or the group's name (its number when it has none)
    QString stamp;                // the friend conversation's stamp (a group's comes from its rows)
    store::AccountState account;  // the account read
};

// The friend conversation a read session shows last, under `displayName`.
ExportSubject friendSubject(const store::RecordStore& session, const QString& displayName);

// The main window's "高级导出": "没有东西可以导出！" when the message view on screen
// (`view`: UniQ1's result, or UniQ5's with the groups tab showing) is empty; otherwise the
// export window, modal. `pageStyle` (1 … 8) is the owner's: the window starts on it and
// keeps the style picked there. Without a busy factory the window only disables itself while
// it works.
void openHtmlExport(QWidget* mainWindow, const store::ResultTable& view, const ExportSubject& subject, int& pageStyle,
                    ExportBusyFactory busy = {});

class TForm11 : public QDialog {
public:
    // `pageStyle` belongs to the caller and outlives the window: shown at start, set on each pick.
    TForm11(QWidget* parent, const store::ResultTable& rows, const ExportSubject& subject, int& pageStyle,
            ExportBusyFactory busy);

    void Image1Click() { selectStyle(1); }
    void Image2Click() { selectStyle(3); }
    void Image3Click() { selectStyle(2); }
    void Image4Click() { selectStyle(4); }
    void Image5Click() { selectStyle(7); }
    void Image6Click() { selectStyle(8); }
    void Image7Click() { selectStyle(6); }
    void Image8Click() { selectStyle(5); }
    void cxButton3Click();
    // "导出全部记录": the whole account, with this window's choices.
    void AllButton1Click();
    // The date range chosen ("按日期导出"); whole history when unchecked. False with the
    // refusal shown when from lies after to.
    bool chosenRange(DateRange* range);

    QCheckBox* ACheckBox1 = nullptr;
    QCheckBox* ICheckBox1 = nullptr;
    QCheckBox* PageCheckBox1 = nullptr;
    QComboBox* PageComboBox1 = nullptr;
    QLabel* Image[8] = {};  // Image1 … Image8
    QWidget* Shape5 = nullptr;
    QPushButton* cxButton3 = nullptr;
    QProgressBar* cxProgressBar1 = nullptr;
    QProgressBar* cxProgressBar2 = nullptr;
    QCheckBox* RangeCheckBox1 = nullptr;
    QDateEdit* FromDateEdit1 = nullptr;
    QDateEdit* ToDateEdit1 = nullptr;
    QPushButton* AllButton1 = nullptr;

private:
    void buildControls();
    void selectStyle(int style);
    QLabel* previewOf(int style) const;

    const store::ResultTable& m_rows;
    ExportSubject m_subject;
    int& m_pageStyle;
    ExportBusyFactory m_busy;
};

}  // namespace exporting
