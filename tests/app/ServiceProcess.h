#pragma once
// The built chatvane-service program, started on 127.0.0.1 and a free port for one test,
// stopped when the object goes away.
#include <QProcess>
#include <QString>
#include <QStringList>

class ServiceProcess {
public:
    // `updateFile`, when given, is served instead of the built-in update file.
    explicit ServiceProcess(const QString& updateFile = QString());
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // 0 when the service did not come up; `startError()` then says why.
    int port() const { return m_port; }
    QString base() const;
    QString startError() const { return m_error; }

    // The request lines logged so far ("GET 200 /qq/update/index.php").
    QStringList requests();

private:
    QProcess m_process;
    QByteArray m_output;
    int m_port = 0;
    QString m_error;
};
