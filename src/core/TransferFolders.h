#pragma once
// The transfer folders below the transfer root folder.
#include <QString>
#include <QStringList>

namespace core {

// Names of the subfolders of `folder`, in the order the file system lists them ("." and
// ".." left out); empty when the folder does not exist. Pending window messages run
// after each entry.
QStringList ListSubfolders(const QString& folder);

}  // namespace core
