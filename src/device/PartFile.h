#pragma once
// A PC file written under a temporary name beside its final name and renamed over it only
// when complete, so that a failed copy never leaves a truncated file under the final name
// nor destroys an earlier copy. Unlike QSaveFile it does not sync each file to disk.
#include <QFile>
#include <QString>

namespace device {

class TPartFile {
public:
    explicit TPartFile(const QString& finalPath);
    // Removes the temporary file unless it was committed.
    ~TPartFile();
    TPartFile(const TPartFile&) = delete;
    TPartFile& operator=(const TPartFile&) = delete;

    // Creates the temporary file: a new hidden name in the final file's folder, with the
    // permissions a new file gets there.
    bool open();
    bool write(const char* data, qint64 size);
    // Closes the file and renames it to the final name, replacing a file of that name.
    bool commit();
    // What went wrong in the last call that failed.
    QString errorString() const { return FError; }

private:
    QString FFinalPath;
    QFile FFile;
    bool FCommitted = false;
    QString FError;
};

}  // namespace device
