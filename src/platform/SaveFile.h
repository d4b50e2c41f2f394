#pragma once
// Finishing a file written through QSaveFile (a temporary file that replaces the target).
#include <QSaveFile>

namespace platform {

// Writes out what the file still holds in its buffer, then commits it. QSaveFile::commit()
// does not notice when that last write fails (a full disk): it would replace the target
// with a truncated file and report success. False when anything was not written; the
// target is then untouched and errorString() tells why.
bool commitSaveFile(QSaveFile& file);

// Copies `source` to `target`, replacing `target` only once the copy is complete: a copy
// that fails leaves an earlier `target` as it was.
bool copyReplacing(const QString& source, const QString& target);

}  // namespace platform
