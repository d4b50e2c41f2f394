/*
 * Builds the list of files that a phone folder would put into a backup, and the list of its apps.
 * scanPhoneImage finds the mobile user's home and asks forEachApp for every app data container, in
 * both the newer Containers layout and the older Applications layout. It hands each container with
 * a good bundle ID not seen before to one shared Walker, then does the same for the home's Library
 * and Media folders. The Walker records each entry once, keyed by the file ID of domain and
 * relative path, appending to PhoneImage::items in the order it meets them; sorted names keep that
 * order the same from run to run. phoneApps runs only the app discovery and returns the bundle
 * IDs.
 */
#include "PhoneImage.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <plist/plist.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace fakephone {
namespace {

// Depth is 0 in the domain folder itself and the test is depth > kMaxDepth, so folders down to
// depth 64 are listed and anything deeper is left out without notice.
constexpr int kMaxDepth = 64;
const char* const kContainerMetadata = ".com.apple.mobile_container_manager.metadata.plist";

// lstat rather than stat, so a link to a folder does not count as a folder and app discovery never
// steps through a link.
bool isDir(const QString& path)
{
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder that is missing or unreadable yields an empty list, not an error, so callers simply
// find nothing there. Names are sorted bytewise so items come out in the same order each run.
std::vector<std::string> namesIn(const QString& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// The string value of `key` in the property list file at `path`; empty when there is none.
QString plistString(const QString& path, const char* key)
{
    QFile file(path);
    // A file over 1 MiB (1 << 20 bytes) is not parsed and counts as having no value, the same as a
    // file that cannot be opened.
    if (!file.open(QIODevice::ReadOnly) || file.size() > (1 << 20))
        return QString();
    const QByteArray bytes = file.readAll();
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    QString out;
    // root starts null, and only a string stored under a dictionary root counts; a missing key, a
    // number or a failed parse all give an empty string, which goodBundleId then rejects.
    plist_t node = root && plist_get_node_type(root) == PLIST_DICT ? plist_dict_get_item(root, key) : nullptr;
    if (node && plist_get_node_type(node) == PLIST_STRING) {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        out = QString::fromUtf8(text);
        free(text);
    }
    plist_free(root);
    return out;
}

// A bundle ID names a domain: letters, digits, '.', '-' and '_' only.
bool goodBundleId(const QString& id)
{
    // The ID becomes part of the domain name "AppDomain-<id>", so empty IDs, IDs over 255
    // characters and IDs starting with '.' are refused.
    if (id.isEmpty() || id.size() > 255 || id.startsWith(QLatin1Char('.')))
        return false;
    // isLetterOrNumber alone would admit letters such as 'é'; the unicode() < 128 test keeps only
    // ASCII. For example "a.b-c_d" passes and "a/b" fails at the '/'.
    for (const QChar c : id)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('.') && c != QLatin1Char('-')
            && c != QLatin1Char('_'))
            return false;
    return true;
}

// seen_ lives for the whole walker, across every domain call, so a domain and relative path that
// come up twice yield one item.
class Walker {
public:
    Walker(PhoneImage* image, const QString& root) : image_(image), root_(root) {}

    // Adds the domain's root record and everything below `folder`, less the relative paths
    // `skip` names.
    void domain(const QString& name, const QString& folder, const QString& prefix,
                const std::function<bool(const QString&)>& skip)
    {
        // Only app domains, which have an empty prefix, get a record for the container itself,
        // with an empty relative path. Library and Media start at their prefix and get no such
        // record.
        if (prefix.isEmpty())
            add(name, QString(), folder, nullptr);
        walk(name, folder, prefix, skip, 0);
    }

private:
    // When st is null (the domain's own folder) the item stays a Folder and takes only its
    // modification time; otherwise kind, size, times and inode come from the caller's lstat.
    void add(const QString& domain, const QString& relative, const QString& path, const struct stat* st)
    {
        ImageItem item;
        backup::BackupFile& file = item.record.file;
        file.domain = domain;
        file.relativePath = relative;
        file.fileID = backup::backupFileId(domain, relative);
        file.kind = backup::BackupFile::Folder;
        item.source = path;
        // The host path less the root, e.g. root "/img" and path "/img/private/var/mobile/Media/a"
        // give "/private/var/mobile/Media/a". This holds because every walked folder is built by
        // appending to the root.
        item.devicePath = path.mid(root_.size());
        if (st) {
            file.modified = st->st_mtime;
            // Whole seconds times 10^9 plus the nanosecond part, e.g. 2 s and 5 ns give
            // 2000000005.
            item.mtimeNs = int64_t(st->st_mtim.tv_sec) * 1000000000 + st->st_mtim.tv_nsec;
            item.ctimeNs = int64_t(st->st_ctim.tv_sec) * 1000000000 + st->st_ctim.tv_nsec;
            item.inode = st->st_ino;
            if (S_ISREG(st->st_mode)) {
                file.kind = backup::BackupFile::File;
                file.size = st->st_size;
            } else if (S_ISLNK(st->st_mode)) {
                file.kind = backup::BackupFile::Link;
                char target[4096];
                // readlink writes no terminating NUL, so the returned length bounds the copy; a
                // failed or empty read leaves linkTarget unset.
                const ssize_t n = readlink(QFile::encodeName(path).constData(), target, sizeof target);
                if (n > 0)
                    item.record.linkTarget = QFile::decodeName(QByteArray(target, int(n)));
            }
        } else {
            struct stat own {};
            if (lstat(QFile::encodeName(path).constData(), &own) == 0)
                file.modified = own.st_mtime;
        }
        // The ID is checked only after the item is built, so a repeat costs the work but never
        // adds a second entry.
        if (seen_.contains(file.fileID))
            return;
        seen_.insert(file.fileID);
        image_->items.append(item);
    }

    void walk(const QString& domain, const QString& folder, const QString& prefix,
              const std::function<bool(const QString&)>& skip, int depth)
    {
        if (depth > kMaxDepth)
            return;
        for (const std::string& raw : namesIn(folder)) {
            const QString name = QFile::decodeName(QByteArray::fromStdString(raw));
            const QString relative = prefix.isEmpty() ? name : prefix + QLatin1Char('/') + name;
            // skip is asked before any stat, so a skipped folder is neither recorded nor descended
            // into.
            if (skip(relative))
                continue;
            const QString path = folder + QLatin1Char('/') + name;
            struct stat st {};
            // Sockets, devices, FIFOs and entries that vanished since the listing are left out.
            if (lstat(QFile::encodeName(path).constData(), &st) != 0
                || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)))
                continue;
            add(domain, relative, path, &st);
            // Links are recorded but never followed, since lstat reports them as links and not as
            // folders.
            if (S_ISDIR(st.st_mode))
                walk(domain, path, relative, skip, depth + 1);
        }
    }

    PhoneImage* image_;
    QString root_;
    QSet<QString> seen_;
};

// True for the folder itself or anything below it; "tmpfile" does not match "tmp" because the
// prefix test requires a following '/'.
bool underOrIs(const QString& relative, const QString& folder)
{
    return relative == folder || relative.startsWith(folder + QLatin1Char('/'));
}

// Calls `found(container, bundle ID, app folder inside the container or empty)` for each
// app data container of the image; `home` is the mobile user's home.
void forEachApp(const QString& home, const std::function<void(const QString&, const QString&, const QString&)>& found)
{
    // iOS 8 on: data containers apart, named by the container manager's record.
    const QString containers = home + QStringLiteral("/Containers/Data/Application");
    for (const std::string& raw : namesIn(containers)) {
        const QString container = containers + QLatin1Char('/') + QFile::decodeName(QByteArray::fromStdString(raw));
        // Each folder here is reported even when its metadata has no identifier; the caller drops
        // those through goodBundleId.
        if (isDir(container))
            found(container,
                  plistString(container + QLatin1Char('/') + QLatin1String(kContainerMetadata), "MCMMetadataIdentifier"),
                  QString());
    }
    // Before iOS 8: the app bundle inside its container, its Info.plist naming it.
    const QString applications = home + QStringLiteral("/Applications");
    for (const std::string& raw : namesIn(applications)) {
        const QString container = applications + QLatin1Char('/') + QFile::decodeName(QByteArray::fromStdString(raw));
        if (!isDir(container))
            continue;
        // Only the first ".app" folder in sorted order names the container; the break ignores any
        // others.
        for (const std::string& inner : namesIn(container)) {
            const QString app = QFile::decodeName(QByteArray::fromStdString(inner));
            if (app.endsWith(QLatin1String(".app")) && isDir(container + QLatin1Char('/') + app)) {
                found(container, plistString(container + QLatin1Char('/') + app + QStringLiteral("/Info.plist"),
                                             "CFBundleIdentifier"),
                      app);
                break;
            }
        }
    }
}

// The mobile user's home: /private/var/mobile, or /User in an image of an older phone.
QString homeOf(const QString& root)
{
    const QString home = root + QStringLiteral("/private/var/mobile");
    // /User is used without checking that it exists; if it is missing, the later listings simply
    // come back empty.
    return isDir(home) ? home : root + QStringLiteral("/User");
}

QString rootOf(const std::string& rootPath)
{
    // A relative root is made absolute against the current folder; unlike realpath, links in it
    // stay as they are.
    return QDir(QFile::decodeName(QByteArray::fromStdString(rootPath))).absolutePath();
}

}  // namespace

bool scanPhoneImage(const std::string& rootPath, PhoneImage* image)
{
    const QString root = rootOf(rootPath);
    if (!QDir(root).exists())
        return false;
    const QString home = homeOf(root);
    Walker walker(image, root);
    QSet<QString> bundles;
    forEachApp(home, [&](const QString& container, const QString& bundle, const QString& appFolder) {
        // The first container to claim a bundle ID wins. A later container with the same ID, or
        // any container with a bad ID, is not walked at all.
        if (!goodBundleId(bundle) || bundles.contains(bundle))
            return;
        bundles.insert(bundle);
        image->bundles << bundle;
        // Caches, tmp, the container manager's metadata file and, in the older layout, the app
        // bundle folder are left out of each app domain.
        walker.domain(QStringLiteral("AppDomain-") + bundle, container, QString(), [&](const QString& relative) {
            return underOrIs(relative, QStringLiteral("Library/Caches")) || underOrIs(relative, QStringLiteral("tmp"))
                   || relative == QLatin1String(kContainerMetadata)
                   || (!appFolder.isEmpty() && underOrIs(relative, appFolder));
        });
    });
    if (isDir(home + QStringLiteral("/Library")))
        walker.domain(QStringLiteral("HomeDomain"), home + QStringLiteral("/Library"), QStringLiteral("Library"),
                      [](const QString& relative) { return underOrIs(relative, QStringLiteral("Library/Caches")); });
    if (isDir(home + QStringLiteral("/Media")))
        walker.domain(QStringLiteral("MediaDomain"), home + QStringLiteral("/Media"), QStringLiteral("Media"),
                      [](const QString& relative) { return relative == QLatin1String("Media/com.apple.itunes.lock_sync"); });
    return true;
}

QStringList phoneApps(const std::string& rootPath)
{
    QStringList out;
    forEachApp(homeOf(rootOf(rootPath)), [&out](const QString&, const QString& bundle, const QString&) {
        if (goodBundleId(bundle) && !out.contains(bundle))
            out << bundle;
    });
    return out;
}

}  // namespace fakephone
