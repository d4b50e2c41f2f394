#pragma once
// Runs the built plutil tool from the support folder, as the contact list cache does.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace plutiltest {

struct ToolRun {
    bool finished = false;  // ended by itself (not killed by a signal, not timed out)
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// <program folder>/support/Apple/Apple Application Support/plutil
QString plutilPath();

ToolRun runPlutil(const QStringList& arguments);

// The usual call: plutil -convert xml1 IN -s -o OUT
ToolRun convert(const QString& in, const QString& out);

// Names of the files in `folder`, sorted.
QStringList filesIn(const QString& folder);

}  // namespace plutiltest
