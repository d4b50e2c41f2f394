#pragma once
// Where a message's media lies on disk: the picture file lookup, the group picture rule,
// the voice file path and the decoded WAV path. The viewer, the player and the HTML export
// all find files through these functions. Names taken from the records must be plain
// file names (platform::isPlainFileName); a name that is not counts as missing, and so
// does a file whose symbolic links lead out of the account media or caches folder.
#include "store/Account.h"

#include <QString>
#include <QStringList>

namespace media {

// The folders and data format generation of the account being read.
struct MediaFolders {
    QString mediaFolder;   // <data folder>/<QQ>/, ending in the separator
    QString cachesFolder;  // <data folder>/Library/Caches/, ending in the separator
    int generation = 1;
};

// The folders of the account a read session holds.
MediaFolders mediaFoldersOf(const store::AccountState& account);

// The text of `s` after the first `start` marker up to the next `end` marker, counted as
// the program always has (1-based): p = Pos(start) + Length(start); q = Pos(end) in the
// text from p on; the result is the q - 1 characters from p, empty when q is 0.
QString CutBetween(const QString& s, const QString& start, const QString& end);

// Which candidates a lookup tries: the viewer's list, or the export's (no caches folder
// candidate, and the "<img>" candidates only when the content holds "<img>").
enum class PictureLookup { Viewer, Export };

// The candidate files of a picture message's content, in the order they are tried; an
// "<img>name</img>" is looked for first as later versions keep it, image_original/,
// image_big/ and image_thumbnail/<name>.png, then in Image/.
// Candidates whose record-derived name is not a plain file name are left out.
QStringList pictureCandidates(const QString& content, const MediaFolders& folders,
                              PictureLookup lookup = PictureLookup::Viewer);

// The first existing candidate, or empty when the picture is missing.
QString findPictureFile(const QString& content, const MediaFolders& folders,
                        PictureLookup lookup = PictureLookup::Viewer);

// A group picture's file: generation 2 tries the three md5 folders, then Image/<cut>_Origin.png
// and Image/<cut>.png,
// generation 1 Image/<strMsg>.png. Empty when the file does not exist.
QString groupPictureFile(const QString& strMsg, const MediaFolders& folders);

// The file a short video (kind 181) or file (kind 4) message carries, from the content the
// message views give it: a video's "<videoMD5>.mp4" under ShortVideo/, then Audio/ (readers of
// these folders disagree on which); a file's name (the content up to its first "|", its last
// path part) under FileRecv/. Empty for other kinds, a name that is not a plain file name, a
// file that does not exist or one whose links lead out of the media folder.
QString attachedFile(int type, const QString& content, const MediaFolders& folders);

// The voice file of a message: <media folder>Audio/ + content up to its first "+" + ".amr".
// The cut applies to the content only, so a "+" in the data folder's path does no harm.
// Empty when the content has no "+", the name before it is not a plain file name, or the
// file is a link that leads out of the media folder.
QString voiceFilePath(const QString& mediaFolder, const QString& content);

// GetTempDir() + the voice file's name up to its first "." + ".wav". The same voice file
// name always gives the same WAV path. Empty when there is no temporary folder.
QString decodedWavPath(const QString& voicePath);

// A WAV path in GetTempDir() that no other decode uses, in this process or another (the
// process id and a running number are in the name): for work that must not meet a second
// program decoding a clip of the same name at the same time. Empty without a temporary folder.
QString privateWavPath(const QString& voicePath);

}  // namespace media
