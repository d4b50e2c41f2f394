#pragma once
// The built chatvane-cli run as a bounded child: local time in UTC, no property-list
// converter, and its private temporary folder below a folder the test owns.
#include "BoundedRun.h"

namespace robustness {

// The environment of every child the robustness tests start: TZ=UTC, XDG_RUNTIME_DIR below
// `scratch` (so the program's private temporary folder is scratch/runtime/chatvane), an
// empty converter folder as CommonProgramFiles, and the offscreen Qt platform.
QProcessEnvironment childEnvironment(const QString& scratch);

class CliChild {
public:
    // `scratch` holds the child's runtime folder (its temporary files go to
    // scratch/runtime/chatvane) and an empty converter folder.
    explicit CliChild(const QString& scratch);

    BoundedResult run(const QStringList& args) const;
    QString temporaryFolder() const;

private:
    QString m_scratch;
    QProcessEnvironment m_env;
};

}  // namespace robustness
