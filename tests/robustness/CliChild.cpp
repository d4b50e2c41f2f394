/*
 * Builds the environment for a chatvane-cli child and runs the binary from the test build folder
 * under the bounded runner. The constructor computes the environment once and every run reuses it;
 * temporaryFolder names the folder that this environment makes the child use.
 */
#include "CliChild.h"

#include "support/TestSupport.h"

#include <QDir>

namespace robustness {

QProcessEnvironment childEnvironment(const QString& scratch)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both folders are made before any child starts, so the runtime folder exists and the
    // converter folder is empty.
    QDir().mkpath(scratch + QStringLiteral("/runtime"));
    QDir().mkpath(scratch + QStringLiteral("/no-converter"));
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), scratch + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("CommonProgramFiles"), scratch + QStringLiteral("/no-converter"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

CliChild::CliChild(const QString& scratch) : m_scratch(scratch), m_env(childEnvironment(scratch)) {}

BoundedResult CliChild::run(const QStringList& args) const
{
    return runBounded(testsupport::binDir() + QStringLiteral("/chatvane-cli"), args, m_env);
}

QString CliChild::temporaryFolder() const { return m_scratch + QStringLiteral("/runtime/chatvane"); }

}  // namespace robustness
