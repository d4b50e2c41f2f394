/*
 * Implements TPartFile on POSIX calls. open makes either an unnamed O_TMPFILE file in the
 * destination folder or, failing that, a new hidden file with a random name there. write and
 * copyFrom fill it through the raw descriptor. commit sets the modification time, gives the file
 * its final name, and only then marks it committed. Until then, the destructor closes the
 * descriptor and unlinks a named temporary file; an unnamed one disappears when its descriptor is
 * closed.
 */
#include "device/PartFile.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace device {
namespace {

// Random 64-bit names rarely clash, so a few tries cover the EEXIST cases.
constexpr int kNameAttempts = 16;

// An unnamed file is linked in through /proc/self/fd; without /proc, files get names.
bool unnamedFilesUsable()
{
    // Checked once per process; the static keeps the first answer.
    static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
    return usable;
}

QString temporaryName(const QString& folder)
{
    // The hex of a random 64-bit value, zero-padded to 16 digits, so every name has the same
    // shape, such as folder/.transfer-00000000000abc12.part.
    return folder
           + QStringLiteral("/.transfer-%1.part")
                 .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

}  // namespace

TPartFile::TPartFile(const QString& finalPath) : FFinalPath(finalPath) {}

TPartFile::~TPartFile()
{
    if (FFd >= 0)
        ::close(FFd);
    if (!FCommitted && !FName.isEmpty())
        ::unlink(QFile::encodeName(FName).constData());
}

bool TPartFile::fail()
{
    FError = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

bool TPartFile::open()
{
    const QString folder = QFileInfo(FFinalPath).absolutePath();
    // O_TMPFILE is given the folder, not a file. A file system without support fails the call, and
    // the named path below is tried instead.
    if (unnamedFilesUsable()) {
        FFd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (FFd >= 0) {
            FUnnamed = true;
            return true;
        }
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString name = temporaryName(folder);
        // O_EXCL: never take over a file that is already there.
        FFd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (FFd >= 0) {
            FName = name;
            return true;
        }
        // Only a name clash is retried; any other error (no permission, no such folder) fails with
        // errno's text.
        if (errno != EEXIST)
            break;
    }
    return fail();
}

bool TPartFile::write(const char* data, qint64 size)
{
    // Loops because write may take fewer bytes than asked; EINTR retries the same call.
    while (size > 0) {
        const ssize_t written = ::write(FFd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;  // nothing taken: the disk is full
            return fail();
        }
        data += written;
        size -= written;
    }
    return true;
}

qint64 TPartFile::copyFrom(int from, qint64 size)
{
    if (size <= 0)
        return 0;
    const int to = FFd;
    for (;;) {
        // With null offsets, both descriptors' own positions are used and advanced, so repeated
        // calls continue where the last one stopped. One call may copy fewer than size bytes, so
        // the caller loops.
        const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, size_t(size), 0);
        if (copied >= 0)
            return copied;
        if (errno == EINTR)
            continue;
        // Across file systems or where the kernel cannot: an ordinary read and write.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
            fail();
            return -1;
        }
        break;
    }
    // Fallback: one read of at most 1 MiB per call, so a caller asking for 5 MiB gets at most
    // 1,048,576 bytes back and must call again.
    std::vector<char> block(size_t(std::min<qint64>(size, 1 << 20)));
    ssize_t got;
    do
        got = ::read(from, block.data(), block.size());
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        fail();
        return -1;
    }
    if (got > 0 && !write(block.data(), got))
        return -1;
    return got;
}

bool TPartFile::commit()
{
    if (FModified.isValid()) {
        const qint64 ms = FModified.toMSecsSinceEpoch();
        // Rounds toward minus infinity so the nanoseconds stay non-negative: ms = -1500 gives -2
        // seconds and 500,000,000 ns, and ms = 1500 gives 1 second and 500,000,000 ns.
        const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        // UTIME_OMIT leaves the access time unchanged; only the modification time is set.
        timespec times[2] = {{0, UTIME_OMIT}, {time_t(seconds), long((ms - seconds * 1000) * 1000000)}};
        if (::futimens(FFd, times) != 0)
            return fail();
    }
    QString linked;  // the name an unnamed file got, when it could not take the final name at once
    if (FUnnamed) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(FFd);
        // Linking through /proc/self/fd with AT_SYMLINK_FOLLOW gives the unnamed file its final
        // name in one step. The call fails with EEXIST when that name is already taken.
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, QFile::encodeName(FFinalPath).constData(), AT_SYMLINK_FOLLOW)
            == 0) {
            ::close(FFd);
            FFd = -1;
            FCommitted = true;
            return true;
        }
        // The final name is taken (an earlier copy, a link): a temporary name, then the rename
        // replaces it as for a named file.
        for (int attempt = 0; errno == EEXIST && attempt < kNameAttempts && linked.isEmpty(); ++attempt) {
            const QString name = temporaryName(QFileInfo(FFinalPath).absolutePath());
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, QFile::encodeName(name).constData(), AT_SYMLINK_FOLLOW)
                == 0)
                linked = name;
        }
        if (linked.isEmpty())
            return fail();
    }
    // From here both kinds of file have a name. rename replaces the final file in one step, so a
    // reader sees either the old file or the new one, never a partial file.
    const QString from = FUnnamed ? linked : FName;
    if (::close(FFd) != 0) {
        FFd = -1;
        fail();
        // A named temporary file is left to the destructor, which unlinks it because FCommitted
        // stays false. The name linked for an unnamed file is removed here because FName is empty.
        if (FUnnamed)
            QFile::remove(linked);
        return false;
    }
    FFd = -1;
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(from).toStdString()),
                            std::filesystem::path(QFile::encodeName(FFinalPath).toStdString()), error);
    if (error) {
        FError = QString::fromStdString(error.message());
        if (FUnnamed)
            QFile::remove(linked);
        return false;
    }
    FCommitted = true;
    return true;
}

}  // namespace device
