#pragma once
// A child program run with a time bound: it either finishes with an exit code, dies on a
// signal (a crash), or is still running when the bound passes (a hang, then killed).
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace robustness {

enum class Ending { Finished, Crashed, Hung, NotStarted };

struct BoundedResult {
    Ending ending = Ending::NotStarted;
    int exitCode = -1;
    QString out;  // stdout, UTF-8
    QString err;  // stderr, UTF-8
};

// The bound every robustness run uses: far above any normal run on a loaded machine.
constexpr int kHangBoundMs = 30000;

BoundedResult runBounded(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                         int boundMs = kHangBoundMs);

// "finished 1", "crashed", "hung" or "not started", for failure messages.
QString describe(const BoundedResult& result);

}  // namespace robustness
