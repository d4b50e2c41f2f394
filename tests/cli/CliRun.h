#pragma once
// Runs the built chatvane-cli with local time in UTC and no property-list converter
// unless a test names one.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace clitest {

struct Run {
    int exitCode = -1;
    QString out;                // stdout, UTF-8
    QString err;                // stderr, UTF-8
    QStringList lines() const;  // stdout split into lines, without the last empty one
};

// `supportBase` becomes CommonProgramFiles; empty means a folder with no converter.
Run runCli(const QStringList& args, const QString& supportBase = QString());

}  // namespace clitest
