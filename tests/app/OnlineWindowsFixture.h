#pragma once
// Shared set-up for the help, about and update-file tests: a private settings file whose
// server list points at a port where nothing listens, a fresh temporary folder, the
// run-wide online state cleared, and a way to work inside a modal window.
#include "core/Settings.h"
#include "online/LoopbackServer.h"
#include "online/UpdateCheck.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Shell.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

class OnlineWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        settingsFile = dir.filePath(QStringLiteral("VeskWX.Dat"));
        tempDir = dir.filePath(QStringLiteral("tmp")) + QLatin1Char('/');
        platform::test::setTempDir(tempDir);
        platform::test::clearBoxes();
        platform::test::recordShell(true);
        online::setUpdateCheckState(QString());
        online::setBannerState(QString());
        online::runValues() = online::RunValues();
        // Nothing a test starts by accident may reach a service outside the test.
        nowhere = QStringLiteral("http://127.0.0.1:%1/").arg(deadPort());
    }

    void TearDown() override { core::closeSettings(); }

    // Writes the settings file (server list first, then `more`) and opens it.
    void openSettings(const QByteArray& more = QByteArray(), const QStringList& servers = QStringList())
    {
        QByteArray text = "[Online]\n";
        for (int n = 1; n <= 5; ++n) {
            const QString entry = n <= servers.size() ? servers.at(n - 1) : nowhere;
            text += "Server" + QByteArray::number(n) + "=" + entry.toUtf8() + "\n";
        }
        ASSERT_TRUE(testsupport::writeFile(settingsFile, text + more));
        core::openSettings(settingsFile);
    }

    QString storedSetting(const char* section, const char* key) const
    {
        return core::Settings(settingsFile)
            .readString(QString::fromLatin1(section), QString::fromLatin1(key), QStringLiteral("<absent>"));
    }

    QTemporaryDir dir;
    QString settingsFile;
    QString tempDir;
    QString nowhere;
};

// Runs the event loop until `done` or 30 s pass (a bound against hanging, not a speed check).
template <typename F> bool waitUntil(F done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Calls `open`, which shows window W modally, and runs `inside` once the window is up;
// closes the window afterwards when `inside` left it open. False when it never came up.
template <class W, class Inside, class Open> bool whileOpen(Inside inside, Open open)
{
    bool ran = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        W* window = W::instance();
        if (!window || !window->isVisible())
            return;
        poll.stop();
        ran = true;
        inside(*window);
        if (W* still = W::instance())
            still->close();
    });
    poll.start();
    open();
    return ran;
}
