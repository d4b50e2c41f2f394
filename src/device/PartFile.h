#pragma once
// A PC file written under a temporary name beside its final name and renamed over it only
// when complete, so that a failed copy never leaves a truncated file under the final name
// nor destroys an earlier copy. Unlike QSaveFile it does not sync each file to disk. Where
// the file system can, the file has no name at all until it is complete (O_TMPFILE), and
// committing it is one link instead of a create and a rename.
#include <QDateTime>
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
    // Copies up to `size` bytes from the open file `from` at its current offset, in the
    // kernel where it can (copy_file_range); returns the bytes copied, 0 at its end, -1 on
    // an error. Data written with write() must not be pending: call this only between them
    // when nothing is buffered (the two are not mixed by any caller).
    qint64 copyFrom(int from, qint64 size);
    // The modification time the file gets when it is committed (set on the open file, so
    // keeping a recorded time costs no second open).
    void setModified(const QDateTime& time) { FModified = time; }
    // Closes the file and renames it to the final name, replacing a file of that name.
    bool commit();
    // What went wrong in the last call that failed.
    QString errorString() const { return FError; }

private:
    // Takes errno's text as the error; false.
    bool fail();

    QString FFinalPath;
    QString FName;  // the temporary file's name (none for an unnamed file)
    int FFd = -1;   // written directly: no buffer, and no checks on opening a file just made
    QDateTime FModified;
    bool FCommitted = false;
    bool FUnnamed = false;  // an O_TMPFILE file, linked into its folder on commit
    QString FError;
};

}  // namespace device
