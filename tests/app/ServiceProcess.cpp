/*
 * Starts the service program from the build's binary folder on port 0 so that it picks a free
 * port. It then reads standard output until the listening line yields the port. The output buffer
 * is kept and shared with requests(). A failure to start, or to print the line, leaves the port at
 * 0 and the reason in the error string. The destructor stops a still-running process, first
 * politely and then by force.
 */
#include "ServiceProcess.h"

#include "support/TestSupport.h"

#include <QRegularExpression>

ServiceProcess::ServiceProcess(const QString& updateFile)
{
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0")};
    if (!updateFile.isEmpty())
        arguments << QStringLiteral("--update-file") << updateFile;
    m_process.start(testsupport::binDir() + QStringLiteral("/chatvane-service"), arguments);
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return;
    }
    // The first line names the address it listens on.
    static const QRegularExpression listening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)/"));
    // Each read is appended to the buffer, so a line split across reads still matches once it is
    // complete. The loop ends when ten seconds pass with no output or when the process has exited.
    while (m_process.waitForReadyRead(10000)) {
        m_output += m_process.readAllStandardOutput();
        const auto match = listening.match(QString::fromUtf8(m_output));
        if (match.hasMatch()) {
            m_port = match.captured(1).toInt();
            return;
        }
    }
    m_error = QStringLiteral("no listening line; stderr: ") + QString::fromUtf8(m_process.readAllStandardError());
}

ServiceProcess::~ServiceProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QString ServiceProcess::base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }

QStringList ServiceProcess::requests()
{
    m_output += m_process.readAllStandardOutput();
    // The whole buffer is parsed on each call, so every earlier line is returned again, not just
    // the new ones.
    QStringList lines = QString::fromUtf8(m_output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!lines.isEmpty())
        lines.removeFirst();  // the listening line
    return lines;
}
