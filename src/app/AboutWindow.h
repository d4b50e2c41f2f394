#pragma once
// TForm5, the about window: a grey panel with the download, forum, question-and-answer and
// maker links and the support address, and the microblog picture under it.
#include <QDialog>

class QLabel;

namespace core {
class Settings;
}

namespace app {
class LinkLabel;

// The addresses behind the about window. The home page and the questions page are the web
// service's own (server list entry 1); the rest lie under the product's own domain.
struct AboutAddresses {
    QString homePage;  // shown on the home page link
    QString homeLink;  // opened by it: homePage + "?About" + the version code
    QString forumName;
    QString forumThread;
    QString faqPage;
    QString makerSite;
    QString supportMail;
    QString microblog;
};
AboutAddresses aboutAddresses(const core::Settings& settings);
}  // namespace app

class TForm5 : public QDialog {
    Q_OBJECT
public:
    explicit TForm5(QWidget* owner = nullptr);
    ~TForm5() override;

    // The open about window, or null.
    static TForm5* instance();

    QWidget* Panel1;         // the grey panel
    app::LinkLabel* Label3;  // home page
    app::LinkLabel* Label5;  // forum thread
    app::LinkLabel* Label7;  // questions and answers
    app::LinkLabel* Label8;  // the maker's address
    QLabel* Label9;          // support e-mail line
    app::LinkLabel* Image1;  // microblog picture

private:
    app::LinkLabel* addLink(const QString& address, const char* name);

    app::AboutAddresses m_addresses;
};

namespace app {
// Opens the about window modally centred on `owner`; when it is already open, only brings
// it to the front.
void openAboutWindow(QWidget* owner);

// The toolbar's "关于": restores the main window when it is minimised, starts the "Shake"
// sound, shakes the window and then opens the about window.
void showAboutWithShake(QWidget* mainWindow);
}  // namespace app
