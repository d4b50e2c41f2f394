#pragma once
// Carries out the once-per-run update file on the main window: the notice, the hidden
// buttons, the banner, the release announcement. Also the banner click, the toolbar's
// "官方网站" and the start of the update check. Lives as long as the main window.
#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QLabel;
class QWidget;

namespace app {

// The parts of the main window the update file acts on.
struct UpdateTargets {
    QWidget* owner = nullptr;            // the main window: parent of the message boxes
    QAction* oneKeyButton = nullptr;     // dxBarButton23 "一键传输   "
    QWidget* gridExportPanel = nullptr;  // Panel4
    QWidget* bannerPanel = nullptr;      // Panelimg
    QLabel* bannerImage = nullptr;       // Image6
    std::function<void()> quit;          // ends the application; default: the message loop stops
};

class UpdateApplier : public QObject {
    Q_OBJECT
public:
    // Watches clicks on the banner picture (Image6Click).
    UpdateApplier(UpdateTargets targets, QObject* parent);

    // The main window's first show: starts the update check thread with server list
    // entries 3, 4 and 5 unless this run has applied an update file already.
    void startUpdateCheck();

    // Applies the update file at `UpFile`; the file is deleted and the state set to "UPSUC"
    // at the end, whatever happened on the way.
    void ShowUpDate(const QString& UpFile);
    // Shows the banner picture file `UpAD`. False when it is missing or not a picture.
    bool ShowUpAD(const QString& UpAD);

    void Image6Click();
    void dxBarButton22Click();

    // The address "官方网站   " opens: the home page + "?Menu" + the version code.
    static QString homePageMenuAddress();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showNotice(const QString& text, const QString& digest, const QString& url);
    void startBannerDownload(const QString& adpic, const QString& bannerFile);

    UpdateTargets m_targets;
};

}  // namespace app
