/*
 * Builds an ordered list of candidate paths from a record's content and the account's folders,
 * keeping only plain file names. It returns the first candidate that exists and whose links stay
 * inside the folder it was looked up in. `CutBetween` reproduces 1-based Pos arithmetic through
 * `pos1` and `from1`, and some candidate names depend on the content's length. The temporary WAV
 * paths are made from the voice file's name alone; the private form also adds the process id and a
 * counter.
 */
#include "media/MediaFiles.h"

#include "platform/Paths.h"
#include "store/Account.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <atomic>

namespace media {
namespace {

// Pos as the program counts it: 1-based, 0 when absent (also for an empty marker).
int pos1(const QString& sub, const QString& s)
{
    if (sub.isEmpty())
        return 0;
    // For example, `pos1("b", "abc")` is 2. When `sub` is absent, indexOf gives −1, so the result
    // is 0.
    return int(s.indexOf(sub)) + 1;
}

// The characters of `s` from 1-based position `p` on (a position below 1 counts as 1).
QString from1(const QString& s, int p, int count = -1)
{
    // For example, `from1("abcdef", 3)` is "cdef". A start past the end gives an empty string.
    const int start = p < 1 ? 0 : p - 1;
    if (start >= s.size())
        return QString();
    return count < 0 ? s.mid(start) : s.mid(start, count);
}

bool exists(const QString& path) { return !path.isEmpty() && QFileInfo::exists(path); }

// A candidate counts only when it lies inside the folder its name was looked up in, also
// after symbolic links are followed: the account media folder or the caches folder.
bool existsInside(const QString& path, const MediaFolders& folders)
{
    // The root is picked by prefix: a path under the caches folder is checked against that folder,
    // and every other path against the media folder.
    const QString& root = path.startsWith(folders.cachesFolder) ? folders.cachesFolder : folders.mediaFolder;
    return exists(path) && !platform::leadsOutside(path, root);
}

// folder + sub + name + suffix, added only when `name` is a plain file name.
void addCandidate(QStringList& list, const QString& folder, const QString& sub, const QString& name,
                  const QString& suffix)
{
    if (platform::isPlainFileName(name))
        list << folder + sub + name + suffix;
}

// Later QQ versions keep a picture by its md5 in three sizes, the best first.
void addMd5Candidates(QStringList& list, const QString& folder, const QString& name)
{
    for (const char* sub : {"image_original/", "image_big/", "image_thumbnail/"})
        addCandidate(list, folder, QLatin1String(sub), name, QStringLiteral(".png"));
}

}  // namespace

MediaFolders mediaFoldersOf(const store::AccountState& account)
{
    return {account.mediaFolder, account.cachesFolder, account.generation};
}

QString CutBetween(const QString& s, const QString& start, const QString& end)
{
    // For example, with s = "x<img>abc</img>", p = 2 + 5 = 7, and the text from 7 is "abc</img>",
    // so q = 4 and the result is "abc". When `start` is absent, p is just its length, so the cut
    // starts at that position of s.
    const int p = pos1(start, s) + int(start.size());
    const int q = pos1(end, from1(s, p));
    if (q == 0)
        return QString();
    return from1(s, p, q - 1);
}

QStringList pictureCandidates(const QString& content, const MediaFolders& folders, PictureLookup lookup)
{
    const QString& m = folders.mediaFolder;
    const QString img = QStringLiteral("Image/");
    const QString png = QStringLiteral(".png");
    const QString png2x = QStringLiteral("@2x.png");
    // This is empty when the content is 36 characters or fewer. It is used only in the
    // long-content and caches candidates.
    const QString t = content.mid(36);  // from the 37th character on
    QStringList list;

    if (lookup == PictureLookup::Viewer || content.contains(QLatin1String("<img>"))) {
        const QString name = CutBetween(content, QStringLiteral("<img>"), QStringLiteral("</img>"));
        addMd5Candidates(list, m, name);
        addCandidate(list, m, img, name, QStringLiteral("_Origin.png"));
        addCandidate(list, m, img, name, png);
    }
    if (lookup == PictureLookup::Viewer)
        addCandidate(list, folders.cachesFolder, QStringLiteral("CustomFace/"), t, png);
    // Content longer than 40 characters is looked up by its tail in the custom face folders.
    // Shorter content is looked up whole in Image/.
    if (content.size() > 40) {
        addCandidate(list, m, QStringLiteral("CustomFace/"), t, png);
        addCandidate(list, m, QStringLiteral("CustomFace/"), t, png2x);
        addCandidate(list, m, QStringLiteral("CustomFaceThumb/"), t, png);
        addCandidate(list, m, QStringLiteral("CustomFaceThumb/"), t, png2x);
    } else {
        addCandidate(list, m, img, content, png);
        addCandidate(list, m, img, content, png2x);
    }
    return list;
}

QString findPictureFile(const QString& content, const MediaFolders& folders, PictureLookup lookup)
{
    for (const QString& candidate : pictureCandidates(content, folders, lookup)) {
        // The candidates are tried in list order, so an earlier folder wins when several hold the
        // picture.
        if (existsInside(candidate, folders))
            return candidate;
    }
    return QString();
}

QString groupPictureFile(const QString& strMsg, const MediaFolders& folders)
{
    QStringList list;
    const QString img = QStringLiteral("Image/");
    // Generation 2 records wrap the name in `<img>` tags. Generation 1 uses `strMsg` itself as the
    // name.
    if (folders.generation == 2) {
        const QString name = CutBetween(strMsg, QStringLiteral("<img>"), QStringLiteral("</img>"));
        addMd5Candidates(list, folders.mediaFolder, name);
        addCandidate(list, folders.mediaFolder, img, name, QStringLiteral("_Origin.png"));
        addCandidate(list, folders.mediaFolder, img, name, QStringLiteral(".png"));
    } else {
        addCandidate(list, folders.mediaFolder, img, strMsg, QStringLiteral(".png"));
    }
    for (const QString& candidate : list) {
        if (existsInside(candidate, folders))
            return candidate;
    }
    return QString();
}

QString attachedFile(int type, const QString& content, const MediaFolders& folders)
{
    QStringList list;
    if (type == 181) {
        addCandidate(list, folders.mediaFolder, QStringLiteral("ShortVideo/"), content, QString());
        addCandidate(list, folders.mediaFolder, QStringLiteral("Audio/"), content, QString());
    } else if (type == 4) {
        // For example, "a/b/report.pdf|123" gives "report.pdf".
        const QString name = content.section(QLatin1Char('|'), 0, 0).section(QLatin1Char('/'), -1);
        addCandidate(list, folders.mediaFolder, QStringLiteral("FileRecv/"), name, QString());
    }
    for (const QString& candidate : list) {
        // `isFile` makes a folder or a missing path count as not found. Both kinds are checked
        // against the media folder only.
        if (QFileInfo(candidate).isFile() && !platform::leadsOutside(candidate, folders.mediaFolder))
            return candidate;
    }
    return QString();
}

QString voiceFilePath(const QString& mediaFolder, const QString& content)
{
    // For example, "abc+xyz" gives the name "abc".
    const int plus = int(content.indexOf(QLatin1Char('+')));
    if (plus < 0)
        return QString();
    const QString name = content.left(plus);
    if (!platform::isPlainFileName(name))
        return QString();
    const QString path = mediaFolder + QStringLiteral("Audio/") + name + QStringLiteral(".amr");
    // Whether the `.amr` file exists is not checked here; only a path whose links lead outside the
    // media folder is refused.
    return platform::leadsOutside(path, mediaFolder) ? QString() : path;
}

QString decodedWavPath(const QString& voicePath)
{
    const QString temp = platform::GetTempDir();
    if (temp.isEmpty())
        return QString();
    const QString fileName = QFileInfo(voicePath).fileName();
    // For example, "voice.1.amr" gives "voice.wav" in the temporary folder, so names differing
    // only after their first "." share one WAV path.
    return temp + fileName.section(QLatin1Char('.'), 0, 0) + QStringLiteral(".wav");
}

QString privateWavPath(const QString& voicePath)
{
    // The counter is atomic, so calls on different threads each get a different number.
    static std::atomic<unsigned> counter{0};
    const QString shared = decodedWavPath(voicePath);
    if (shared.isEmpty())
        return QString();
    // `chopped(4)` drops ".wav". For example, process 1234's first call gives "voice-1234-1.wav".
    return shared.chopped(4) + QLatin1Char('-') + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-')
           + QString::number(++counter) + QStringLiteral(".wav");
}

}  // namespace media
