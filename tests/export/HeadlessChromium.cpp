/*
 * Runs /usr/bin/chromium headless on a local page, given as a file URL, with its own profile
 * folder, background networking, updates and sync switched off, and a virtual time budget for the
 * page's scripts. Because of --dump-dom, the final DOM arrives on stdout, and the browser's log on
 * stderr. It waits up to 90 seconds and kills the process if it has not ended. finished is set
 * only on a normal exit with code 0.
 */
#include "HeadlessChromium.h"

#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace chromiumtest {

Browsed browse(const QString& page, const QString& profile, const QStringList& extraFlags)
{
    QProcess chromium;
    const QStringList flags{QStringLiteral("--headless"),
                            QStringLiteral("--no-sandbox"),
                            QStringLiteral("--disable-gpu"),
                            QStringLiteral("--disable-background-networking"),
                            QStringLiteral("--disable-component-update"),
                            QStringLiteral("--disable-sync"),
                            QStringLiteral("--no-first-run"),
                            QStringLiteral("--user-data-dir=") + profile,
                            QStringLiteral("--enable-logging=stderr"),
                            QStringLiteral("--v=0"),
                            QStringLiteral("--virtual-time-budget=3000"),
                            QStringLiteral("--dump-dom")};
    chromium.start(QStringLiteral("/usr/bin/chromium"),
                   flags + extraFlags + QStringList{QUrl::fromLocalFile(page).toString(QUrl::FullyEncoded)});
    Browsed b;
    b.finished = chromium.waitForFinished(90000);
    if (!b.finished)
        chromium.kill();
    b.finished = b.finished && chromium.exitStatus() == QProcess::NormalExit && chromium.exitCode() == 0;
    // After a kill, these reads return only what the process wrote before it was stopped.
    b.dom = chromium.readAllStandardOutput();
    b.log = QString::fromUtf8(chromium.readAllStandardError());
    return b;
}

}  // namespace chromiumtest
