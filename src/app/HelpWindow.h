#pragma once
// TForm4, the help window: one large picture with the help text in a scroll box, the
// white box Shape1 over its one-key transfer line, the download link, and the bottom bar
// with "下次不再显示" and "关闭". Opened by itself on a first run and from the toolbar.
#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;

namespace app {
class LinkLabel;
}

class TForm4 : public QDialog {
    Q_OBJECT
public:
    explicit TForm4(QWidget* owner = nullptr);
    ~TForm4() override;

    // The open help window, or null.
    static TForm4* instance();

    QScrollArea* ScrollBox1;
    QLabel* Image1;  // the help picture
    QFrame* Shape1;
    app::LinkLabel* Label1;  // "（点击下载）"
    QWidget* Panel1;         // bottom bar
    QCheckBox* CheckBox1;
    QPushButton* cxButton1;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void FormShow();
    void FormClose();
    void Label1Click();
    void cxButton1Click();

    bool m_shown = false;
};

namespace app {
// Opens the help window modally centred on `owner`; when it is already open, only brings
// it to the front.
void openHelpWindow(QWidget* owner);

// The address behind "（点击下载）": the help page's section on copying the data by hand.
QString helpDownloadAddress();
}  // namespace app
