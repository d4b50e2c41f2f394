/*
 * Applies the update file that a check worker fetches. startUpdateCheck runs online::CheckUpDate
 * on a worker thread, whose callback reaches ShowUpDate only while this object exists. ShowUpDate
 * copies the file's banner and one-key values into the shared run values, lets online::planUpdate
 * decide, and acts on the UpdateTargets parts, each of which may be null. A banner picture not yet
 * on disk is fetched by a second worker and shown by ShowUpAD. The state "UPSUC" stops each step
 * from repeating.
 */
#include "app/UpdateApplier.h"

#include "core/Settings.h"
#include "core/Version.h"
#include "online/ServerList.h"
#include "online/UpdateCheck.h"
#include "online/UpdateFile.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Shell.h"
#include "platform/Workers.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace app {
namespace {
// One state value serves both the update check and the banner.
const QString kApplied = QStringLiteral("UPSUC");

// The last step of applying an update file, run however the steps before it ended.
class FinishUpdateFile {
public:
    explicit FinishUpdateFile(QString path) : m_path(std::move(path)) {}
    // The destructor runs on every return from ShowUpDate and when an exception leaves it. The
    // state is set and the file deleted even when a step in between ends early.
    ~FinishUpdateFile()
    {
        online::setUpdateCheckState(kApplied);
        QFile::remove(m_path);
    }
    // Not copyable, so each update file is finished exactly once.
    FinishUpdateFile(const FinishUpdateFile&) = delete;
    FinishUpdateFile& operator=(const FinishUpdateFile&) = delete;

private:
    QString m_path;
};

// A worker hands its result to the GUI thread through a relay object that lives until the
// worker ends, so the applier (and the main window) may be gone by then.
QObject* workerRelay() { return new QObject; }

void startWorker(QThread* worker, QObject* relay)
{
    // The relay is deleted through deleteLater once the worker thread has finished, so a result
    // delivered through it never finds it gone.
    QObject::connect(worker, &QThread::finished, relay, &QObject::deleteLater);
    platform::startWorker(worker);
}
}  // namespace

UpdateApplier::UpdateApplier(UpdateTargets targets, QObject* parent) : QObject(parent), m_targets(std::move(targets))
{
    // With no quit target given, quitting stops the Qt event loop.
    if (!m_targets.quit)
        m_targets.quit = [] { QCoreApplication::quit(); };
    // The filter sends left clicks on the banner picture to Image6Click.
    if (m_targets.bannerImage)
        m_targets.bannerImage->installEventFilter(this);
}

void UpdateApplier::startUpdateCheck()
{
    // Once this state is "UPSUC", a later call starts no second check.
    if (online::updateCheckState() == kApplied)
        return;
    const core::Settings& s = core::settings();
    // Server list entries 3, 4 and 5, in that order, are handed to the worker.
    const QStringList entries{online::serverEntry(s, 3), online::serverEntry(s, 4), online::serverEntry(s, 5)};
    QObject* relay = workerRelay();
    // The callback checks this guard, so a result arriving after the applier is destroyed is
    // dropped.
    QPointer<UpdateApplier> self(this);
    startWorker(new online::CheckUpDate(entries, platform::GetTempDir(), relay,
                                        [self](const QString& path) {
                                            if (self)
                                                self->ShowUpDate(path);
                                        }),
                relay);
}

void UpdateApplier::ShowUpDate(const QString& UpFile)
{
    // Declared first, so it is destroyed after every step below has run.
    const FinishUpdateFile finish(UpFile);

    const online::UpdateInfo info = online::readUpdateFile(UpFile);
    online::RunValues& run = online::runValues();
    run.adpic = info.adpic;
    run.adurl = info.adurl;
    run.adheight = info.adheight;
    run.onekey = info.onekey;

    // The stored digest of the last notice shown is passed to planUpdate.
    const QString lastNotice = core::settings().readString(QString::fromLatin1(core::keys::GlobalQQ),
                                                           QString::fromLatin1(core::keys::ShowNotic), QString());
    const online::UpdatePlan plan = online::planUpdate(info, lastNotice, platform::GetTempDir());

    if (plan.showNotice)
        showNotice(plan.noticeText, plan.noticeDigest, plan.noticeUrl);
    if (plan.showOneKey && m_targets.oneKeyButton)
        m_targets.oneKeyButton->setVisible(true);
    if (plan.showGridExport && m_targets.gridExportPanel)
        m_targets.gridExportPanel->show();
    if (m_targets.bannerImage)
        m_targets.bannerImage->setCursor(plan.bannerHandCursor ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (plan.wantBanner) {
        // A banner file already on disk is shown without downloading. It is downloaded only when
        // it is missing and the banner state is not yet "UPSUC".
        if (QFileInfo(plan.bannerFile).isFile())
            ShowUpAD(plan.bannerFile);  // a picture that does not load leaves the banner hidden
        else if (online::bannerState() != kApplied)
            startBannerDownload(info.adpic, plan.bannerFile);
    }
    if (plan.announce) {
        platform::notify(m_targets.owner, plan.announceText);
        if (!plan.upUrl.isEmpty())
            platform::openUrl(plan.upUrl);
        // Quitting comes after the announcement box and after the release page has been opened.
        if (plan.quit)
            m_targets.quit();
    }
}

void UpdateApplier::showNotice(const QString& text, const QString& digest, const QString& url)
{
    core::Settings& s = core::settings();
    // The digest is stored before the notice shows. A failed write is reported, but the notice
    // still appears.
    if (!s.writeString(QString::fromLatin1(core::keys::GlobalQQ), QString::fromLatin1(core::keys::ShowNotic), digest))
        platform::fail(m_targets.owner, QStringLiteral("无法写入设置文件：") + s.filePath());
    platform::notify(m_targets.owner, text);
    if (!url.isEmpty())
        platform::openUrl(url);
}

void UpdateApplier::startBannerDownload(const QString& adpic, const QString& bannerFile)
{
    QObject* relay = workerRelay();
    QPointer<UpdateApplier> self(this);
    startWorker(new online::CheckADpic(adpic, bannerFile, relay,
                                       [self](const QString& file) {
                                           if (self)
                                               self->ShowUpAD(file);
                                       }),
                relay);
}

bool UpdateApplier::ShowUpAD(const QString& UpAD)
{
    if (!QFileInfo(UpAD).isFile())
        return false;
    // The format follows the file's contents, whatever its name says.
    QImageReader reader(UpAD);
    reader.setDecideFormatFromContent(true);
    const QImage picture = reader.read();
    if (picture.isNull())
        return false;
    // A negative height from the update file becomes 0; for example, adheight -5 gives a banner 0
    // pixels tall.
    const int height = qMax(0, online::runValues().adheight);
    if (m_targets.bannerImage) {
        m_targets.bannerImage->setPixmap(QPixmap::fromImage(picture));
        m_targets.bannerImage->setFixedHeight(height);
    }
    if (m_targets.bannerPanel) {
        m_targets.bannerPanel->setFixedHeight(height);
        m_targets.bannerPanel->show();
    }
    // Marks the banner as shown, so a later ShowUpDate does not download it again.
    online::setBannerState(kApplied);
    return true;
}

void UpdateApplier::Image6Click()
{
    const QString& adurl = online::runValues().adurl;
    // The address comes from the update file: only web addresses are handed to the desktop.
    if (adurl.size() >= 6 && online::isWebAddress(adurl))
        platform::openUrl(adurl);
}

QString UpdateApplier::homePageMenuAddress()
{
    // The "qq.html?Menu" text and the version code are appended to server entry 1 with no
    // separator added.
    return online::serverEntry(core::settings(), 1) + QStringLiteral("qq.html?Menu")
           + QString::number(core::kVersionCode);
}

void UpdateApplier::dxBarButton22Click() { platform::openUrl(homePageMenuAddress()); }

bool UpdateApplier::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_targets.bannerImage && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Only a left-button release inside the picture counts as a click.
        if (mouse->button() == Qt::LeftButton && m_targets.bannerImage->rect().contains(mouse->position().toPoint()))
            Image6Click();
    }
    // The base result is returned, so the label still receives every event.
    return QObject::eventFilter(watched, event);
}

}  // namespace app
