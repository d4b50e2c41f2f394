/*
 * Places an HTML export's media beside its pages. exportPathsFor derives every folder and
 * page-relative prefix from the chosen file. ExportPicture, ExportAttachment and ExportVoice each
 * find a message's source file through the media lookups, create the target folder on first use,
 * copy the file there (voice clips are decoded first) and return the prefix plus the name that the
 * page links to. ExportFace and ExportHelpPage write built-in assets the same way. Failures come
 * back as an empty address, a failure code or false, and only some of them also go to the run's
 * reporter.
 */
#include "export/ExportMedia.h"

#include "media/MediaFiles.h"
#include "media/VoiceDecoder.h"
#include "platform/Digest.h"
#include "platform/EventPump.h"
#include "platform/Paths.h"
#include "platform/SaveFile.h"

#include "Assets.h"
#include "ServiceDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

namespace exporting {
namespace {

// With no reporter set, the message goes to the Qt warning log.
void report(const ExportRun& run, const QString& message)
{
    if (run.reportError)
        run.reportError(message);
    else
        qWarning("%s", qUtf8Printable(message));
}

// Creates `folder` with its missing parents; false with the system's reason in *error.
bool makeFolder(const QString& folder, QString* error)
{
    // The error_code overload reports failure instead of throwing; a folder that already exists is
    // not an error.
    std::error_code code;
    std::filesystem::create_directories(std::filesystem::path(folder.toStdString()), code);
    if (code) {
        *error = QString::fromLocal8Bit(code.message().c_str());
        return false;
    }
    return true;
}

const QString kNoVoiceFile = QStringLiteral("Faid0.zh");

// Writes the built-in asset `name` to `target` unless a file is there already.
bool copyAsset(const std::string& name, const QString& folder, const QString& fileName)
{
    const QString target = folder + fileName;
    // Any file already at the target is kept, so repeated exports write each asset only once.
    if (QFileInfo::exists(target))
        return true;
    const auto bytes = service::findAsset(name);
    QString error;
    // A missing asset or an uncreatable folder gives false; the folder error text is dropped here.
    if (!bytes || (!QFileInfo(folder).isDir() && !makeFolder(folder, &error)))
        return false;
    // QSaveFile writes aside and replaces the target only on commit, so a failed write leaves no
    // half-written file.
    QSaveFile file(target);
    return file.open(QIODevice::WriteOnly) && file.write(bytes->data(), qint64(bytes->size())) == qint64(bytes->size())
           && platform::commitSaveFile(file);
}

}  // namespace

ExportPaths exportPathsFor(const QString& chosenFile, const QString& folderName, const QString& stamp, bool group,
                           const media::MediaFolders& folders)
{
    ExportPaths p;
    p.folders = folders;
    p.stamp = stamp;
    p.groupRules = group;
    // For example, chosen file "D:/out/chat.html" with folderName "12345" gives pictureFolder
    // "D:/out/Img/12345/" and picturePrefix "Img/12345/".
    p.exportFolder = QFileInfo(chosenFile).absolutePath() + QLatin1Char('/');
    p.pictureFolder = p.exportFolder + QStringLiteral("Img/") + folderName + QLatin1Char('/');
    p.picturePrefix = QStringLiteral("Img/") + folderName + QLatin1Char('/');
    p.voiceFolder = p.exportFolder + QStringLiteral("Audio/") + folderName + QLatin1Char('/');
    p.voicePrefix = QStringLiteral("Audio/") + folderName + QLatin1Char('/');
    p.faceFolder = p.exportFolder + QStringLiteral("Face/");
    p.facePrefix = QStringLiteral("Face/");
    // The help pages go into Audio/ itself, the parent of every conversation's voice folder.
    p.helpFolder = p.exportFolder + QStringLiteral("Audio/");
    p.fileFolder = p.exportFolder + QStringLiteral("Files/") + folderName + QLatin1Char('/');
    p.filePrefix = QStringLiteral("Files/") + folderName + QLatin1Char('/');
    return p;
}

QString ExportAttachment(const ExportRun& run, int type, const QString& content)
{
    const ExportPaths& p = run.paths;
    const QString found = media::attachedFile(type, content, p.folders);
    // An empty result means the lookup found no file for this kind and content.
    if (found.isEmpty())
        return QString();
    QString error;
    if (!QFileInfo(p.fileFolder).isDir() && !makeFolder(p.fileFolder, &error)) {
        report(run, QStringLiteral("创建文件夹失败，您可以将错误信息截图发给作者\r") + error);
        return QString();
    }
    const QFileInfo source(found);
    QString name = source.fileName();
    // The same name in one conversation may stand for another file (sent twice, changed).
    const QFileInfo taken(platform::joinPath(p.fileFolder, name));
    // The same name with the same size is taken to be the same file. For example, an existing 10
    // KB report.pdf and a new 12 KB one lead to "<digest>_report.pdf".
    if (taken.exists() && taken.size() != source.size())
        name = platform::digest(content) + QLatin1Char('_') + name;
    // A name that could leave the folder gives an empty address, with no report.
    if (!platform::isPlainFileName(name))
        return QString();
    const QString target = platform::joinPath(p.fileFolder, name);
    // An existing target is kept; only a failed copy is reported.
    if (!QFileInfo::exists(target) && !QFile::copy(found, target)) {
        report(run, QStringLiteral("复制文件失败：") + found);
        return QString();
    }
    return p.filePrefix + name;
}

QString ExportPicture(const ExportRun& run, const QString& content)
{
    const ExportPaths& p = run.paths;
    // Group pictures use the group rule; friend pictures use the export lookup.
    const QString found = p.groupRules ? media::groupPictureFile(content, p.folders)
                                       : media::findPictureFile(content, p.folders, media::PictureLookup::Export);
    if (found.isEmpty())
        return QString();
    QString error;
    if (!QFileInfo(p.pictureFolder).isDir() && !makeFolder(p.pictureFolder, &error)) {
        report(run, QStringLiteral("创建图片文件夹失败，您可以将错误信息截图发给作者\r") + error);
        return QString();
    }
    // The name depends only on content and stamp, so the same picture sent twice in one
    // conversation maps to one file.
    const QString name = platform::digest(content) + QLatin1Char('_') + p.stamp + QStringLiteral(".png");
    if (!platform::isPlainFileName(name))
        return QString();
    const QString target = platform::joinPath(p.pictureFolder, name);
    // A picture copied before (same content, same conversation) is kept as it is.
    if (!QFileInfo::exists(target))
        QFile::copy(found, target);
    return QFileInfo::exists(target) ? p.picturePrefix + name : QString();
}

QString ExportVoice(const ExportRun& run, const QString& content)
{
    const ExportPaths& p = run.paths;
    const QString source = media::voiceFilePath(p.folders.mediaFolder, content);
    // "Faid0.zh" is also the code for a missing voice file.
    if (source.isEmpty() || !QFileInfo(source).isFile())
        return kNoVoiceFile;
    // The clip is named after the whole content, which must not lead out of the folder.
    const QString clipName = content + QLatin1Char('_') + p.stamp + QStringLiteral(".wav");
    if (!platform::isPlainFileName(clipName))
        return kNoVoiceFile;
    // A name of its own: another export or player decoding a clip of the same name at the
    // same time would otherwise remove or overwrite this one's WAV.
    const QString wav = media::privateWavPath(source);
    if (wav.isEmpty())
        return QStringLiteral("Faid2.zh");
    // Removes any stale WAV first, so the existence check after decoding sees only this call's
    // output.
    QFile::remove(wav);

    // Lets queued events run before and after the decoder call, which blocks this thread.
    platform::pumpEvents();
    switch (media::callAud2Wav(media::decoderLibraryPath(), source, wav)) {
    case media::DecoderCall::NotLoaded:
        return QStringLiteral("Faid6.zh");
    case media::DecoderCall::NoEntry:
        return QStringLiteral("Faid7.zh");
    case media::DecoderCall::Threw:
        return QStringLiteral("Faid10.zh");
    case media::DecoderCall::Called:
        break;
    }
    platform::pumpEvents();
    if (!QFileInfo::exists(wav))
        return QStringLiteral("Faid2.zh");

    QString error;
    if (!QFileInfo(p.voiceFolder).isDir() && !makeFolder(p.voiceFolder, &error))
        return kNoVoiceFile;
    const QString target = platform::joinPath(p.voiceFolder, clipName);
    // QFile::copy refuses to overwrite, so an older clip of that name is removed first.
    QFile::remove(target);
    QFile::copy(wav, target);
    // The private WAV is removed whether or not the copy worked.
    QFile::remove(wav);
    return QFileInfo::exists(target) ? p.voicePrefix + clipName : kNoVoiceFile;
}

QString faceAddress(const ExportPaths& paths, int number)
{
    // The number is not range-checked here. For example, 12 gives "Face/12.gif".
    return paths.facePrefix + QString::number(number) + QStringLiteral(".gif");
}

QString voiceHelpAddress()
{
    return QStringLiteral("Audio/") + QLatin1String(service::kHelpPage) + QStringLiteral("#3");
}

bool ExportFace(const ExportRun& run, int number)
{
    // Emoticons outside 1 … kFaceCount have no built-in image.
    if (number < 1 || number > service::kFaceCount)
        return false;
    const std::string name = std::to_string(number) + ".gif";
    return copyAsset("face/" + name, run.paths.faceFolder, QString::fromStdString(name));
}

bool ExportHelpPage(const ExportRun& run)
{
    const QString help = QLatin1String(service::kHelpPage), home = QLatin1String(service::kHomePage);
    // && stops early: the home page is not copied when the help page fails.
    return copyAsset(service::kHelpPage, run.paths.helpFolder, help)
           && copyAsset(service::kHomePage, run.paths.helpFolder, home);
}

}  // namespace exporting
