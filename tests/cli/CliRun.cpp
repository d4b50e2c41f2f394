/*
 * Starts the built chatvane-cli with TZ set to UTC and CommonProgramFiles set to the given folder
 * or an empty temporary one, then keeps its exit code and UTF-8 output. A run that times out or
 * crashes keeps exitCode -1 and empty text.
 */
#include "CliRun.h"

#include "support/TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>

namespace clitest {

QStringList Run::lines() const
{
    QStringList all = out.split(QLatin1Char('\n'));
    // Output ending in a newline, such as "a\nb\n", splits into a, b and an empty last piece,
    // which is dropped.
    if (!all.isEmpty() && all.last().isEmpty())
        all.removeLast();
    return all;
}

Run runCli(const QStringList& args, const QString& supportBase)
{
    QTemporaryDir noConverter;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    env.insert(QStringLiteral("CommonProgramFiles"), supportBase.isEmpty() ? noConverter.path() : supportBase);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(testsupport::binDir() + QStringLiteral("/chatvane-cli"), args);
    Run run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

}  // namespace clitest
