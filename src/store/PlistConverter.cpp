/*
 * Runs external programs and the property-list converter. RunAndWait measures the command line,
 * points all three standard streams at the null device and blocks until the program exits. Cbplist
 * first checks that converterPath names a file, then runs it through RunAndWait.
 */
#include "store/PlistConverter.h"

#include "platform/Paths.h"

#include <QFileInfo>
#include <QProcess>

namespace store {

int RunAndWait(const QString& program, const QStringList& arguments)
{
    // Counts the program, each argument and one blank before each argument: "conv" with {"-s",
    // "x"} gives 4 + 1 + 2 + 1 + 1 = 9.
    qsizetype length = program.size();
    for (const QString& a : arguments)
        length += 1 + a.size();
    if (program.isEmpty() || length > kMaxCommandLine)
        return -1;

    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments, QIODevice::NotOpen);
    if (!process.waitForStarted(-1))
        return -1;
    process.waitForFinished(-1);
    // A crash is reported as -1 even if the process left an exit code.
    if (process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

QString converterPath() { return platform::supportBase() + QStringLiteral("/Apple/Apple Application Support/plutil"); }

int Cbplist(const QString& opath, const QString& tpath)
{
    const QString converter = converterPath();
    if (!QFileInfo(converter).isFile())
        return kConverterMissing;
    return RunAndWait(converter, {QStringLiteral("-convert"), QStringLiteral("xml1"), opath, QStringLiteral("-s"),
                                  QStringLiteral("-o"), tpath});
}

}  // namespace store
