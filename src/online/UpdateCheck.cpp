#include "online/UpdateCheck.h"

#include "online/Http.h"
#include "online/UpdateFile.h"

#include <QMetaObject>
#include <QMutex>
#include <QPointer>

namespace online {
namespace {
struct StateTexts {
    QMutex lock;
    QString update;
    QString banner;
};

// Never destroyed: a worker still waiting on the network when the program ends may write
// its state after static objects are gone.
StateTexts& stateTexts()
{
    static StateTexts* texts = new StateTexts;
    return *texts;
}
}  // namespace

QString updateCheckState()
{
    QMutexLocker locked(&stateTexts().lock);
    return stateTexts().update;
}
QString bannerState()
{
    QMutexLocker locked(&stateTexts().lock);
    return stateTexts().banner;
}
void setUpdateCheckState(const QString& s)
{
    QMutexLocker locked(&stateTexts().lock);
    stateTexts().update = s;
}
void setBannerState(const QString& s)
{
    QMutexLocker locked(&stateTexts().lock);
    stateTexts().banner = s.left(255);
}

RunValues& runValues()
{
    static RunValues values;
    return values;
}

CheckUpDate::CheckUpDate(const QStringList& entries, const QString& tempDir, QObject* guiContext, GuiHandler apply)
    : m_entries(entries),
      m_tempDir(tempDir),
      m_context(guiContext),
      m_apply(std::move(apply))
{}

void CheckUpDate::run()
{
    if (isInterruptionRequested())
        return;
    const QString path = m_tempDir + QStringLiteral("UpDate.ini");
    setUpdateCheckState(path);
    bool got = false;
    for (const QString& entry : m_entries) {
        if (isInterruptionRequested())
            break;
        if (DownloadFile(entry + QStringLiteral("qq/update/index.php?") + QString::number(kThisVersionCode), path)) {
            got = true;
            break;
        }
    }
    if (isInterruptionRequested())
        return;  // the program is closing: nobody is left to apply the file
    if (!got || m_tempDir.isEmpty()) {
        setUpdateCheckState(QStringLiteral("UPERROR"));
        return;
    }
    // Runs on the GUI thread; this worker waits until it has finished. If the context is
    // gone by then the call is dropped and the wait ends.
    QMetaObject::invokeMethod(
        m_context, [this, path] { m_apply(path); }, Qt::BlockingQueuedConnection);
}

CheckADpic::CheckADpic(const QString& adpic, const QString& bannerFile, QObject* guiContext, GuiHandler show)
    : m_adpic(adpic),
      m_file(bannerFile),
      m_context(guiContext),
      m_show(std::move(show))
{}

void CheckADpic::run()
{
    if (isInterruptionRequested())
        return;
    setBannerState(m_file);
    const QString file = bannerState();  // the path as it reads back from the state text
    if (!isWebAddress(m_adpic) || !DownloadFile(m_adpic, file)) {
        setBannerState(QStringLiteral("UPERROR"));
        return;
    }
    if (isInterruptionRequested())
        return;
    QMetaObject::invokeMethod(
        m_context, [this, file] { m_show(file); }, Qt::BlockingQueuedConnection);
}

}  // namespace online
