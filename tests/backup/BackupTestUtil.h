#pragma once
// The demo data folder written once per test program, and a listing of a folder tree that
// shows both contents and file times.
#include <QMap>
#include <QString>

namespace backuptest {

// The demo data folder (written on first use into a folder that lives as long as the program).
QString demoData();

// Relative path -> "<sha1 of contents> <modified seconds>" for files, "dir" for folders,
// below `folder`, leaving out Library/Caches and what lies below it.
QMap<QString, QString> treeListing(const QString& folder);

}  // namespace backuptest
