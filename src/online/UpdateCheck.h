#pragma once
// The once-per-run update check and the banner download, each on a worker thread of its
// own. A worker does one blocking download and then runs its result handler on the GUI
// thread, waiting until it has finished. The workers write only the two state texts.
// Start them with platform::startWorker so the program can stop them when it exits.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

namespace online {

// Process-wide state texts: "" at start, a file path while running, "UPSUC", "UPERROR".
QString updateCheckState();
QString bannerState();
void setUpdateCheckState(const QString& s);
void setBannerState(const QString& s);

// Values of the last applied update file that other windows read during the run.
struct RunValues {
    QString adpic;
    QString adurl;
    int adheight = 45;
    QString onekey;
};
RunValues& runValues();

// Handler run on the GUI thread with the downloaded file's path.
using GuiHandler = std::function<void(const QString& path)>;

class CheckUpDate : public QThread {
    Q_OBJECT
public:
    // `entries` are server list entries 3, 4, 5 (read on the GUI thread); `guiContext` lives
    // on the GUI thread and carries `apply` (ShowUpDate). The thread deletes itself when done.
    CheckUpDate(const QStringList& entries, const QString& tempDir, QObject* guiContext, GuiHandler apply);

protected:
    void run() override;

private:
    QStringList m_entries;
    QString m_tempDir;
    QObject* m_context;
    GuiHandler m_apply;
};

class CheckADpic : public QThread {
    Q_OBJECT
public:
    // Downloads `adpic` to `bannerFile`, then runs `show` (ShowUpAD) on the GUI thread.
    CheckADpic(const QString& adpic, const QString& bannerFile, QObject* guiContext, GuiHandler show);

protected:
    void run() override;

private:
    QString m_adpic;
    QString m_file;
    QObject* m_context;
    GuiHandler m_show;
};

}  // namespace online
