#pragma once
// The program's own folders, and the private temporary folder.
#include <QString>

namespace platform {

// Folder of the running executable, with no trailing separator.
QString programDir();

// True when the program runs installed: its folder is <prefix>/bin and its own library
// folder <prefix>/lib/chatvane lies beside it. A build folder or a portable copy is not.
bool isInstalled();

// Folder of the program's own libraries (the voice decoder) and of the support folder:
// <prefix>/lib/chatvane when installed, else the program folder.
QString libraryDir();

// Base of the support folders that hold the property-list converter and the device
// libraries: the CommonProgramFiles variable when it is set, else <library dir>/support.
QString supportBase();

// A private per-user temporary folder (mode 0700, owned by this user), ending in the
// separator. Created on first use. Empty when no such folder can be made.
QString GetTempDir();

// Joins folder and name with exactly one separator.
QString joinPath(const QString& folder, const QString& name);

// True when `name` is a plain file name: not empty, not "." or "..", no separator.
// Names taken from the records must pass this before they become part of a path.
bool isPlainFileName(const QString& name);

// True when `path` exists and, with symbolic links followed, lies outside `folder` (whose
// own links are followed too). A link inside the data folder must not lead a read out of it.
bool leadsOutside(const QString& path, const QString& folder);

namespace test {
void setTempDir(const QString& folder);  // use this folder (created 0700) instead
}

}  // namespace platform
