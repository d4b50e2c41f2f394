#pragma once
// The media of an HTML export: pictures copied beside the pages and voice clips decoded
// into them, each given by its address relative to the page. Each export builds the
// ExportRun of the conversation it writes and hands it to the functions below.
#include "media/MediaFiles.h"

#include <QString>

#include <functional>

namespace exporting {

// Where the running export puts its media. Folders end in the separator; prefixes are
// page-relative addresses ending in "/".
struct ExportPaths {
    QString exportFolder;         // folder of the chosen page file
    QString pictureFolder;        // exportFolder + "Img/<friend>/"
    QString voiceFolder;          // exportFolder + "Audio/<friend>/"
    QString picturePrefix;        // "Img/<friend>/"
    QString voicePrefix;          // "Audio/<friend>/"
    QString faceFolder;           // exportFolder + "Face/": the emoticons the pages show
    QString facePrefix;           // "Face/"
    QString helpFolder;           // exportFolder + "Audio/": the help page the voice note links
    QString fileFolder;           // exportFolder + "Files/<friend>/" (short videos and files)
    QString filePrefix;           // "Files/<friend>/"
    QString stamp;                // the conversation stamp in copied file names
    bool groupRules = false;      // pictures found by the group picture rule
    media::MediaFolders folders;  // where the account's pictures and voice clips lie
};

// The paths for an export into `chosenFile` of a conversation: `folderName` (the friend's
// or group's number) names its Img/ and Audio/ folders, `stamp` is its first row's time,
// `group` picks the group picture rule, `folders` are the account's media folders.
// Creates nothing.
ExportPaths exportPathsFor(const QString& chosenFile, const QString& folderName, const QString& stamp, bool group,
                           const media::MediaFolders& folders);

// Tells the user of a failure: the export windows show the "错误" box, the command line
// prints it.
using ExportErrorReporter = std::function<void(const QString& message)>;

// The media side of one conversation's export: where its pictures and voice clips go and who
// hears of a failure (with no reporter the failure goes to the log).
struct ExportRun {
    ExportPaths paths;
    ExportErrorReporter reportError;
};

// Copies the picture of a picture message (its `content`; a group's by the group rule)
// into the run's picture folder as
// digest(content) + "_" + conversation stamp + ".png", never overwriting a file of that
// name, and returns its address; empty when the picture is missing or could not be copied.
QString ExportPicture(const ExportRun& run, const QString& content);

// Copies the file of a short video (kind 181) or file (kind 4) message (media::attachedFile)
// into the run's file folder under its own name, or digest(content) + "_" + its name when a
// different file already has that name, and returns its address; empty when the file is
// missing or could not be copied.
QString ExportAttachment(const ExportRun& run, int type, const QString& content);

// Decodes the voice clip of a voice message (its `content`) into the run's voice folder as
// content + "_" + conversation stamp + ".wav" and returns its address, or a failure code:
// "Faid0.zh" no voice file (or a clip name that is not a plain file name, or the copy
// failed), "Faid6.zh" decoder not loaded, "Faid7.zh" no Aud2Wav, "Faid10.zh" the call
// threw, "Faid2.zh" no WAV produced.
QString ExportVoice(const ExportRun& run, const QString& content);

// The page-relative address of emoticon `number` (1 … 105) and of the help page's section on
// playing voice clips; ExportFace and ExportHelpPage put the files there.
QString faceAddress(const ExportPaths& paths, int number);
QString voiceHelpAddress();

// Copies the program's own image of emoticon `number` into the run's face folder unless it is
// there; false when it could not be written. Pages then show it with no network.
bool ExportFace(const ExportRun& run, int number);

// Copies the program's help pages (the one the voice note links and the home page it links
// back to) into the run's help folder unless they are there; false when they could not be
// written.
bool ExportHelpPage(const ExportRun& run);

}  // namespace exporting
