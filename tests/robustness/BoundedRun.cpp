/*
 * Runs a child program with a given environment and sorts its end into finished, crashed, hung or
 * not started. describe turns that result into a short word for failure messages.
 */
#include "BoundedRun.h"

#include <QProcess>

namespace robustness {

BoundedResult runBounded(const QString& program, const QStringList& args, const QProcessEnvironment& env, int boundMs)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    BoundedResult result;
    // If the program never starts, the default result is returned: NotStarted, exit code -1 and no
    // output.
    if (!process.waitForStarted(boundMs))
        return result;
    if (!process.waitForFinished(boundMs)) {
        process.kill();
        // Waits up to 5 seconds after the kill, so the output read below is whatever the hung
        // child wrote before it was killed.
        process.waitForFinished(5000);
        result.ending = Ending::Hung;
    } else if (process.exitStatus() == QProcess::CrashExit) {
        result.ending = Ending::Crashed;
    } else {
        result.ending = Ending::Finished;
        result.exitCode = process.exitCode();
    }
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QString describe(const BoundedResult& result)
{
    switch (result.ending) {
    case Ending::Finished:
        return QStringLiteral("finished %1").arg(result.exitCode);
    case Ending::Crashed:
        return QStringLiteral("crashed");
    case Ending::Hung:
        return QStringLiteral("hung");
    case Ending::NotStarted:
        return QStringLiteral("not started");
    }
    // Reached only for a value outside the four enumerators.
    return QString();
}

}  // namespace robustness
