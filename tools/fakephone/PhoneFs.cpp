/*
 * Maps the device paths of AFC requests onto a host folder tree rooted at the phone folder,
 * carries out the file operations there and returns AFC status codes. Operations that take a path
 * go through resolve, which normalises the path as text, turns its parent folder into a real host
 * path (kept in folders_), and checks that the result stays under root_. Operations that change
 * the tree bump a process-wide counter, which makes every PhoneFs drop its kept folders on next
 * use. errno values are mapped by afcStatusFromErrno.
 */
#include "PhoneFs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace fakephone {
namespace {

// Counts changes to the folder structure through any session.
std::atomic<uint64_t> g_treeChanges{1};

void treeChanged() { g_treeChanges.fetch_add(1); }

// Bounds the kept resolutions; past it, folders are resolved each time and not kept.
constexpr size_t kMaxKeptFolders = 4096;

// Returns empty when realpath fails (a missing path or a dangling link); callers read that as not
// resolvable.
std::string realPath(const std::string& path)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::string();
    std::string out = resolved;
    free(resolved);
    return out;
}

// Any mode not matched here is reported as S_IFREG.
const char* kindName(mode_t mode)
{
    if (S_ISDIR(mode))
        return "S_IFDIR";
    if (S_ISLNK(mode))
        return "S_IFLNK";
    if (S_ISBLK(mode))
        return "S_IFBLK";
    if (S_ISCHR(mode))
        return "S_IFCHR";
    if (S_ISFIFO(mode))
        return "S_IFIFO";
    if (S_ISSOCK(mode))
        return "S_IFSOCK";
    return "S_IFREG";
}

// For example, 2 s and 5 ns give 2000000005.
uint64_t nanoseconds(const struct timespec& t)
{
    return static_cast<uint64_t>(t.tv_sec) * 1000000000ULL + static_cast<uint64_t>(t.tv_nsec);
}

}  // namespace

// Unlisted errors map to an I/O error; ENOTEMPTY maps to the unknown-error code.
uint64_t afcStatusFromErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return kAfcNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ELOOP:
        return kAfcPermDenied;
    case EISDIR:
        return kAfcIsDirectory;
    case EEXIST:
        return kAfcExists;
    case ENOTEMPTY:
        return kAfcUnknownError;
    case ENOSPC:
        return kAfcNoSpace;
    case EINVAL:
        return kAfcInvalidArg;
    default:
        return kAfcIoError;
    }
}

// Works on text only, without touching the file system. "." parts and empty parts from doubled
// slashes are dropped, and a ".." above the top fails instead of being clamped. For example,
// "/a/./b/../c//" keeps [a, c] and gives "/a/c"; "" gives "/"; "/.." fails. The <= in the loop
// makes it handle the part after the last slash.
bool normaliseDevicePath(const std::string& path, std::string* normalised)
{
    std::vector<std::string> kept;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (kept.empty())
                return false;
            kept.pop_back();
        } else if (!part.empty() && part != ".") {
            kept.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& part : kept)
        out += "/" + part;
    *normalised = out.empty() ? "/" : out;
    return true;
}

// root_ is set only when the path resolves to an existing folder; otherwise it stays empty.
PhoneFs::PhoneFs(const std::string& root)
{
    const std::string resolved = realPath(root);
    struct stat st {};
    if (!resolved.empty() && stat(resolved.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        root_ = resolved;
}

bool PhoneFs::inside(const std::string& hostPath) const
{
    // Requires a separator after the prefix, so with root /p, /p/x is inside and /pq is not.
    return hostPath == root_
           || (hostPath.size() > root_.size() && hostPath.compare(0, root_.size(), root_) == 0
               && hostPath[root_.size()] == '/');
}

// Only the last component is left unresolved, so a name that does not exist yet can still be
// created. Links in the parent are followed by realpath and then checked with inside. For example,
// "/a/b" splits at index 2 into parent "/a" and name "b".
uint64_t PhoneFs::resolve(const std::string& devicePath, bool followLast, std::string* hostPath) const
{
    if (!valid())
        return kAfcNotFound;
    std::string norm;
    if (!normaliseDevicePath(devicePath, &norm))
        return kAfcPermDenied;
    if (norm == "/") {
        *hostPath = root_;
        return kAfcSuccess;
    }
    const size_t cut = norm.rfind('/');
    // For a top-level name such as "/x", cut is 0 and the parent is "", which resolves the root
    // itself.
    const std::string parent = hostFolder(norm.substr(0, cut));
    const std::string name = norm.substr(cut + 1);
    if (parent.empty())
        return kAfcNotFound;
    if (!inside(parent))
        return kAfcPermDenied;
    const std::string candidate = parent + "/" + name;
    struct stat st {};
    if (followLast && lstat(candidate.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // A link is followed only to a target inside the root; a dangling link could
        // make a later create land outside, so it is refused as well.
        const std::string target = realPath(candidate);
        if (target.empty() || !inside(target))
            return kAfcPermDenied;
        *hostPath = target;
        return kAfcSuccess;
    }
    *hostPath = candidate;
    return kAfcSuccess;
}

std::string PhoneFs::hostFolder(const std::string& deviceFolder) const
{
    // Resolving walks every component of the path (a readlink each); the files of one
    // folder are asked for one after another, so its resolution is kept.
    const uint64_t generation = g_treeChanges.load();
    // Any change to the tree, through any PhoneFs, empties this cache before it is used again.
    if (generation != foldersGeneration_) {
        folders_.clear();
        foldersGeneration_ = generation;
    }
    const auto it = folders_.find(deviceFolder);
    if (it != folders_.end())
        return it->second;
    const std::string resolved = realPath(root_ + deviceFolder);
    // Failed resolutions are not kept, so a folder made later is found.
    if (!resolved.empty() && folders_.size() < kMaxKeptFolders)
        folders_.emplace(deviceFolder, resolved);
    return resolved;
}

uint64_t PhoneFs::listFolder(const std::string& devicePath, std::vector<std::string>* names) const
{
    std::string host;
    if (const uint64_t status = resolve(devicePath, true, &host))
        return status;
    DIR* dir = opendir(host.c_str());
    if (!dir)
        return afcStatusFromErrno(errno);
    std::vector<std::string> entries;
    while (struct dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            entries.push_back(name);
    }
    closedir(dir);
    // Sorted by name, with "." and ".." put first.
    std::sort(entries.begin(), entries.end());
    names->assign({".", ".."});
    names->insert(names->end(), entries.begin(), entries.end());
    return kAfcSuccess;
}

uint64_t PhoneFs::fileInfo(const std::string& devicePath, std::vector<std::string>* pairs) const
{
    std::string host;
    // The last link is not followed, so a link reports its own attributes plus LinkTarget.
    if (const uint64_t status = resolve(devicePath, false, &host))
        return status;
    struct stat st {};
    if (lstat(host.c_str(), &st) != 0)
        return afcStatusFromErrno(errno);
    *pairs = {"st_size",      std::to_string(st.st_size),
              "st_blocks",    std::to_string(st.st_blocks),
              "st_nlink",     std::to_string(st.st_nlink),
              "st_ifmt",      kindName(st.st_mode),
              "st_mtime",     std::to_string(nanoseconds(st.st_mtim)),
              "st_birthtime", std::to_string(nanoseconds(st.st_ctim))};
    if (S_ISLNK(st.st_mode)) {
        char target[PATH_MAX];
        // sizeof - 1 leaves room for a terminator; the length n is used instead of a terminator.
        const ssize_t n = readlink(host.c_str(), target, sizeof target - 1);
        if (n >= 0) {
            pairs->push_back("LinkTarget");
            pairs->push_back(std::string(target, static_cast<size_t>(n)));
        }
    }
    return kAfcSuccess;
}

void PhoneFs::deviceInfo(std::vector<std::string>* pairs) const
{
    struct statvfs fs {};
    if (!valid() || statvfs(root_.c_str(), &fs) != 0)
        fs = {};
    const uint64_t block = fs.f_frsize ? fs.f_frsize : 4096;
    *pairs = {"Model",        "iPhone10,3",
              "FSTotalBytes", std::to_string(static_cast<uint64_t>(fs.f_blocks) * block),
              "FSFreeBytes",  std::to_string(static_cast<uint64_t>(fs.f_bavail) * block),
              "FSBlockSize",  std::to_string(block)};
}

uint64_t PhoneFs::makeFolder(const std::string& devicePath) const
{
    std::string norm;
    if (!normaliseDevicePath(devicePath, &norm))
        return kAfcPermDenied;
    // Like the phone, missing parents are made too; each step is resolved on its own.
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = norm.find('/', pos + 1);
        const std::string prefix = norm.substr(0, pos);
        std::string host;
        if (const uint64_t status = resolve(prefix, true, &host))
            return status;
        // Each prefix is resolved just before its mkdir, so a link put in an earlier step is
        // checked too.
        const int rc = mkdir(host.c_str(), 0755);
        if (rc == 0)
            treeChanged();
        else if (errno != EEXIST)
            return afcStatusFromErrno(errno);
    }
    return kAfcSuccess;
}

uint64_t PhoneFs::removePath(const std::string& devicePath) const
{
    std::string host;
    if (const uint64_t status = resolve(devicePath, false, &host))
        return status;
    // The root itself can never be removed.
    if (host == root_)
        return kAfcPermDenied;
    struct stat st {};
    if (lstat(host.c_str(), &st) != 0)
        return afcStatusFromErrno(errno);
    const int rc = S_ISDIR(st.st_mode) ? rmdir(host.c_str()) : unlink(host.c_str());
    // errno is saved first so treeChanged cannot disturb it; the counter is bumped even when the
    // removal failed.
    const int error = errno;
    treeChanged();
    return rc == 0 ? kAfcSuccess : afcStatusFromErrno(error);
}

uint64_t PhoneFs::renamePath(const std::string& from, const std::string& to) const
{
    std::string hostFrom;
    std::string hostTo;
    if (const uint64_t status = resolve(from, false, &hostFrom))
        return status;
    if (const uint64_t status = resolve(to, false, &hostTo))
        return status;
    // Neither the root nor a move onto it is allowed.
    if (hostFrom == root_ || hostTo == root_)
        return kAfcPermDenied;
    // Folders resolved before no longer hold once something (a link even) may stand in
    // their place: forgotten before and after the move.
    treeChanged();
    const int rc = ::rename(hostFrom.c_str(), hostTo.c_str());
    const int error = errno;
    treeChanged();
    return rc == 0 ? kAfcSuccess : afcStatusFromErrno(error);
}

uint64_t PhoneFs::openFile(const std::string& devicePath, uint64_t mode, int* fd) const
{
    // Indexed by the AFC open mode 1 to 6; slot 0 is never used.
    static const int kFlags[] = {0,
                                 O_RDONLY,
                                 O_RDWR | O_CREAT,
                                 O_WRONLY | O_CREAT | O_TRUNC,
                                 O_RDWR | O_CREAT | O_TRUNC,
                                 O_WRONLY | O_APPEND | O_CREAT,
                                 O_RDWR | O_APPEND | O_CREAT};
    if (mode < 1 || mode > 6)
        return kAfcInvalidArg;
    std::string host;
    if (const uint64_t status = resolve(devicePath, true, &host))
        return status;
    // The target has been checked; O_NOFOLLOW keeps a link planted since then from being followed.
    const int opened = open(host.c_str(), kFlags[mode] | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (opened < 0)
        return afcStatusFromErrno(errno);
    struct stat st {};
    // Opening a folder read-only succeeds, so a folder is caught only after open and then closed
    // here.
    if (fstat(opened, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(opened);
        return kAfcIsDirectory;
    }
    *fd = opened;
    return kAfcSuccess;
}

}  // namespace fakephone
