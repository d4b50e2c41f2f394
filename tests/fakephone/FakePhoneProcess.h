#pragma once
// Runs the fakephone program for a test: on a free loopback port, with the usbmux
// address exported so that libusbmuxd (and everything above it) talks to it.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

class FakePhoneProcess {
public:
    FakePhoneProcess() = default;
    ~FakePhoneProcess();
    FakePhoneProcess(const FakePhoneProcess&) = delete;
    FakePhoneProcess& operator=(const FakePhoneProcess&) = delete;

    // Starts `fakephone --port 0 --phone phoneDir <extra>` and waits for its port.
    // Sets USBMUXD_SOCKET_ADDRESS=127.0.0.1:PORT for this process.
    bool start(const QString& phoneDir, const QStringList& extra = {});

    quint16 port() const { return port_; }
    // The running program's process id (0 when it is not running), e.g. to kill it.
    qint64 processId() const { return process_.processId(); }
    QString error() const { return error_; }

    // Sends a control line ("detach 1", "attach 1") and waits for its answer.
    bool control(const QString& line);

    // Asks it to stop with SIGTERM; returns its exit code, or -1 if it did not exit
    // cleanly within a few seconds.
    int stop();

private:
    QProcess process_;
    quint16 port_ = 0;
    QString error_;
};

// The UDID fakephone gives its phone number `index` (1 or 2).
QString fakePhoneUdid(int index);

}  // namespace testsupport
