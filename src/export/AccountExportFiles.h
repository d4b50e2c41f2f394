#pragma once
// The files around a whole-account export: safe folder names, the record of what an
// earlier export wrote (to keep unchanged conversations), and the index page.
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

namespace exporting {

// A folder or file name made from a conversation's name and number that every common file
// system accepts: no separators, reserved characters, control characters or dots (so the
// page base is the whole name), no leading or trailing blanks, not a reserved device name
// (con, nul, com1 …), at most 60 characters of the name, then "_" + number (the number
// alone when the name is empty or is the number).
QString safeConversationName(const QString& name, const QString& number);

// `name`, or name + "_2", "_3" … when `taken` holds it already (compared without regard to
// case); the result is added to `taken`.
QString uniqueName(const QString& name, QSet<QString>* taken);

// One conversation as the index lists it and the record keeps it.
struct ExportedConversation {
    QString key;  // "friend:<QQ>" or "group:<number>"
    bool group = false;
    QString number;
    QString name;
    QString folder;  // the sub-folder, relative to the export folder
    int count = 0;
    qint64 first = 0;
    qint64 last = 0;
    QStringList files;  // relative to the export folder; the first page first
    QString digest;     // of the rows read, the name and the choices (exportDigest in AccountExport.cpp)
    QJsonObject toJson() const;
    static ExportedConversation fromJson(const QJsonObject& o);
};

// True when an entry read from the record names only what an export into `outputFolder`
// writes: a folder name of ours (no separator, dot or link leading out) and in it only that
// folder's pages, text and JSON file. The record is outside input; an entry that fails is
// neither kept, written over nor deleted.
bool trustedExportEntry(const QString& outputFolder, const ExportedConversation& c);

// What an export wrote, kept in the export folder as "chatvane-export.json".
struct ExportRecord {
    QString options;  // formats, range, style, paging and media choices
    QVector<ExportedConversation> conversations;
};
QString exportRecordFile(const QString& folder);
ExportRecord readExportRecord(const QString& folder);
bool writeExportRecord(const QString& folder, const ExportRecord& record, QString* error);

// The index page: one row per conversation with its counts, dates and links.
struct IndexPage {
    QString account;
    QString rangeLabel;  // empty for the whole history
    bool stopped = false;
    int done = 0, total = 0, kept = 0, empty = 0;
    QVector<ExportedConversation> rows;
    QString overview;  // the account's charts, markup built with every record text escaped
};
QByteArray indexHtml(const IndexPage& page);

// yyyy-MM-dd HH:mm of Unix seconds in local time.
QString localDateTime(qint64 unixSeconds);

}  // namespace exporting
