/*
 * Starts the fakephone program with --port 0, takes the first line of its standard output as the
 * port it picked, and exports that port in USBMUXD_SOCKET_ADDRESS so later usbmux lookups in this
 * test process reach it. Control lines go to its standard input, and each is answered by one line
 * that must read "ok". stop() asks it to end with terminate() and kills it after eight seconds;
 * the destructor calls stop() so the child process does not outlive the object.
 */
#include "FakePhoneProcess.h"

#include "support/TestSupport.h"

#include <QDeadlineTimer>

namespace testsupport {
namespace {

// Reads one line from the process within the deadline; empty on time-out.
QString readLine(QProcess& process, QDeadlineTimer deadline)
{
    // Loops because waitForReadyRead can return when only part of a line has arrived; a process
    // that is no longer running ends the wait early instead of using up the whole deadline.
    while (!process.canReadLine()) {
        if (deadline.hasExpired() || process.state() != QProcess::Running)
            return QString();
        // The wait is at least 1 ms, so a deadline with no time left still makes one short wait
        // before the loop sees it has expired.
        process.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    }
    return QString::fromUtf8(process.readLine()).trimmed();
}

}  // namespace

FakePhoneProcess::~FakePhoneProcess() { stop(); }

bool FakePhoneProcess::start(const QString& phoneDir, const QStringList& extra)
{
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(binDir() + QStringLiteral("/fakephone"),
                   QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--phone"), phoneDir}
                       + extra);
    if (!process_.waitForStarted(10000)) {
        error_ = process_.errorString();
        return false;
    }
    // With port 0 the program picks a free port and prints it as its first line, e.g. "50123",
    // which toUShort turns into 50123; a non-number or 0 fails the start, and its stderr becomes
    // error_.
    const QString line = readLine(process_, QDeadlineTimer(10000));
    bool ok = false;
    port_ = line.toUShort(&ok);
    if (!ok || port_ == 0) {
        error_ = QStringLiteral("no port line: ") + QString::fromUtf8(process_.readAllStandardError());
        return false;
    }
    qputenv("USBMUXD_SOCKET_ADDRESS", QByteArrayLiteral("127.0.0.1:") + QByteArray::number(port_));
    return true;
}

bool FakePhoneProcess::control(const QString& line)
{
    process_.write((line + QLatin1Char('\n')).toUtf8());
    process_.waitForBytesWritten(5000);
    return readLine(process_, QDeadlineTimer(10000)) == QLatin1String("ok");
}

int FakePhoneProcess::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    process_.terminate();
    // Returns -1 after a kill even if the process then ends, because it did not exit on SIGTERM.
    if (!process_.waitForFinished(8000)) {
        process_.kill();
        process_.waitForFinished(2000);
        return -1;
    }
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

QString fakePhoneUdid(int index) { return QStringLiteral("ca7ba0e%1").arg(index, 33, 10, QLatin1Char('0')); }

}  // namespace testsupport
