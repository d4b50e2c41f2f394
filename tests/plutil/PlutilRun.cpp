/*
 * Starts the built plutil tool from the test binaries' support folder and gathers its exit status,
 * exit code and both output streams into a ToolRun. convert wraps the usual xml1 conversion call,
 * and filesIn lists a folder's files sorted by name.
 */
#include "PlutilRun.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QProcess>

namespace plutiltest {

QString plutilPath()
{
    return testsupport::binDir() + QStringLiteral("/support/Apple/Apple Application Support/plutil");
}

ToolRun runPlutil(const QStringList& arguments)
{
    QProcess process;
    process.start(plutilPath(), arguments);
    ToolRun run;
    // A run still going after 120 seconds is killed and reaped, and the default ToolRun (finished
    // false, exit code -1, no output) is returned.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.finished = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

ToolRun convert(const QString& in, const QString& out) { return runPlutil({"-convert", "xml1", in, "-s", "-o", out}); }

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace plutiltest
