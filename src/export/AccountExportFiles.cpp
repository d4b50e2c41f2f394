/*
 * Turns conversation names into folder names, screens and stores the record of an earlier export,
 * and renders the index page of a whole-account export. A folder name comes from
 * safeConversationName and is then made distinct by uniqueName against one set of lowercased names
 * that the caller keeps for the whole run. readExportRecord and writeExportRecord load and save
 * chatvane-export.json in the export folder, and trustedExportEntry decides whether an entry read
 * back may be reused. indexHtml turns the finished list of conversations into one standalone page
 * whose links point into those folders.
 */
#include "export/AccountExportFiles.h"

#include "export/HtmlText.h"
#include "platform/Paths.h"
#include "platform/SaveFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>

namespace exporting {
namespace {

// Limit in UTF-16 units on the cleaned name, applied before the "_" + number suffix is added; the
// number itself is not limited.
constexpr int kNameCharacters = 60;

// Matches the whole stem only, ignoring case: "CON" and "lpt1" match but "con_5" does not, so a
// name that carries a number suffix never needs the guard.
bool reservedDeviceName(const QString& stem)
{
    static const QStringList names = {"con", "prn", "aux", "nul", "clock$"};
    const QString lower = stem.toLower();
    if (names.contains(lower))
        return true;
    return lower.size() == 4 && (lower.startsWith(QStringLiteral("com")) || lower.startsWith(QStringLiteral("lpt")))
           && lower[3].isDigit();
}

// A character no folder name of ours holds: separators, reserved and control characters,
// dots, blanks and invisible format characters.
bool unsafeNameCharacter(QChar c)
{
    // Any character QChar::isSpace accepts, non-breaking spaces included, also counts as unsafe
    // and becomes "_".
    return c.unicode() < 0x20 || c == QChar(0x7F) || QStringLiteral("<>:\"/\\|?*.%#").contains(c) || c.isSpace()
           || c.category() == QChar::Other_Format;
}

// The address of a relative file path for an href: each part percent-encoded.
QString hrefOf(const QString& relative)
{
    // Splitting on "/" keeps the separators literal, while each part is UTF-8 percent-encoded, so
    // a space becomes %20 and a Chinese character becomes its %XX bytes.
    QStringList parts = relative.split(QLatin1Char('/'));
    for (QString& part : parts)
        part = QString::fromLatin1(QUrl::toPercentEncoding(part));
    return parts.join(QLatin1Char('/'));
}

}  // namespace

QString safeConversationName(const QString& name, const QString& number)
{
    // Each unsafe character is replaced one for one, so "A.b c" becomes "A_b_c" and the length is
    // unchanged.
    QString cleaned;
    for (const QChar c : name) {
        cleaned += unsafeNameCharacter(c) ? QLatin1Char('_') : c;
    }
    // Truncation counts UTF-16 units; if the cut falls inside a surrogate pair, the lone high
    // surrogate is dropped, leaving 59 units.
    if (cleaned.size() > kNameCharacters) {
        cleaned.truncate(kNameCharacters);
        if (cleaned.back().isHighSurrogate())
            cleaned.chop(1);
    }
    // Leading and trailing runs of "_" from blanks and dots carry nothing.
    while (cleaned.startsWith(QLatin1Char('_')))
        cleaned.remove(0, 1);
    // Trimming runs after truncation, so the name part can end up shorter than 60; underscores
    // that were in the original name are removed here too.
    while (cleaned.endsWith(QLatin1Char('_')))
        cleaned.chop(1);
    // Only ASCII digits of the number are kept, so the suffix is always plain digits whatever else
    // the number holds.
    QString digits;
    for (const QChar c : number)
        if (c.isDigit() && c.unicode() < 128)
            digits += c;
    QString safe;
    // Worked cases: name "...", number "123" trims to empty and gives "123"; name "123", number
    // "123" gives "123", not "123_123"; both empty give "_"; "A_b_c" with "123" gives "A_b_c_123".
    if (cleaned.isEmpty() || cleaned == digits)
        safe = digits.isEmpty() ? QStringLiteral("_") : digits;
    else
        safe = digits.isEmpty() ? cleaned : cleaned + QLatin1Char('_') + digits;
    // Checked on the finished name: name "con" with no number gives "_con".
    return reservedDeviceName(safe) ? QLatin1Char('_') + safe : safe;
}

QString uniqueName(const QString& name, QSet<QString>* taken)
{
    QString candidate = name;
    // The suffix is added to the original name each time, not to the last candidate: with "chat"
    // and "chat_2" taken, "Chat" yields "Chat_3".
    for (int n = 2; taken->contains(candidate.toLower()); ++n)
        candidate = name + QLatin1Char('_') + QString::number(n);
    // The lowercased result is recorded so a later call with the same name, in any case, gets the
    // next suffix.
    taken->insert(candidate.toLower());
    return candidate;
}

bool trustedExportEntry(const QString& outputFolder, const ExportedConversation& c)
{
    const QString& f = c.folder;
    // Holds the folder to the same rules the names built above follow: not empty, a single plain
    // component, no device name and no character unsafeNameCharacter rejects.
    if (f.isEmpty() || !platform::isPlainFileName(f) || reservedDeviceName(f)
        || std::any_of(f.begin(), f.end(), unsafeNameCharacter))
        return false;
    // The conversation folder is a real folder inside, not a link that leads elsewhere.
    const QString path = QDir(outputFolder).filePath(f);
    const QFileInfo info(path);
    // A folder that does not exist yet passes; one that exists must be a real directory.
    if (info.isSymLink() || (info.exists() && !info.isDir()) || platform::leadsOutside(path, outputFolder))
        return false;
    // Only the page, text and JSON files an export names after its folder.
    static const QRegularExpression page(QStringLiteral("^_第[1-9][0-9]{0,8}页\\.html$"));
    // An entry with no files passes this loop. For folder "Ann_7", "Ann_7/Ann_7.txt" and
    // "Ann_7/Ann_7_第2页.html" pass, while "Ann_7/other.html" or "Ann_7/Ann_7.exe" fail.
    for (const QString& file : c.files) {
        const QString prefix = f + QLatin1Char('/') + f;
        if (!file.startsWith(prefix))
            return false;
        const QString tail = file.mid(prefix.size());
        if (tail != QLatin1String(".html") && tail != QLatin1String(".txt") && tail != QLatin1String(".json")
            && !page.match(tail).hasMatch())
            return false;
    }
    return true;
}

QJsonObject ExportedConversation::toJson() const
{
    // Times go into JSON as doubles, which hold Unix seconds exactly.
    return {{"key", key},
            {"group", group},
            {"number", number},
            {"name", name},
            {"folder", folder},
            {"count", count},
            {"first", double(first)},
            {"last", double(last)},
            {"files", QJsonArray::fromStringList(files)},
            {"digest", digest}};
}

// Missing or wrongly typed keys come back as empty strings, false or 0, so a damaged entry still
// loads and trustedExportEntry decides whether it is used.
ExportedConversation ExportedConversation::fromJson(const QJsonObject& o)
{
    ExportedConversation c;
    c.key = o.value("key").toString();
    c.group = o.value("group").toBool();
    c.number = o.value("number").toString();
    c.name = o.value("name").toString();
    c.folder = o.value("folder").toString();
    c.count = o.value("count").toInt();
    // The double is truncated back to whole seconds.
    c.first = qint64(o.value("first").toDouble());
    c.last = qint64(o.value("last").toDouble());
    for (const QJsonValue& f : o.value("files").toArray())
        c.files << f.toString();
    c.digest = o.value("digest").toString();
    return c;
}

QString exportRecordFile(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("chatvane-export.json"));
}

ExportRecord readExportRecord(const QString& folder)
{
    ExportRecord record;
    QFile file(exportRecordFile(folder));
    // A missing or unreadable record yields an empty one, which reads like a first export into the
    // folder.
    if (!file.open(QIODevice::ReadOnly))
        return record;
    // Malformed JSON gives an empty object here, so bad content also yields an empty record, with
    // no error reported.
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    record.options = root.value("options").toString();
    for (const QJsonValue& v : root.value("conversations").toArray())
        record.conversations << ExportedConversation::fromJson(v.toObject());
    return record;
}

bool writeExportRecord(const QString& folder, const ExportRecord& record, QString* error)
{
    QJsonArray list;
    for (const ExportedConversation& c : record.conversations)
        list.append(c.toJson());
    const QByteArray bytes = QJsonDocument(QJsonObject{{"options", record.options}, {"conversations", list}})
                                 .toJson(QJsonDocument::Indented);
    // QSaveFile writes to a temporary file and replaces the record only when committed, so a
    // failed write leaves the earlier record in place.
    QSaveFile file(exportRecordFile(folder));
    // A short write counts as failure. `error` must not be null: it is written without a check.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && platform::commitSaveFile(file))
        return true;
    *error = file.errorString();
    return false;
}

QString localDateTime(qint64 t)
{
    // QDateTime::fromSecsSinceEpoch gives local time, so the same record shows different times in
    // different time zones.
    return QDateTime::fromSecsSinceEpoch(t).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// A stored time of 0 is a null one: shown empty rather than as 1970.
static QString shownTime(qint64 t) { return t == 0 ? QString() : localDateTime(t); }

QByteArray indexHtml(const IndexPage& page)
{
    // The policy allows nothing but inline styles: the page loads no scripts, images or outside
    // resources.
    QString h = QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">"
        "<title>");
    const QString title = page.account + QStringLiteral(" 的全部记录");
    h += htmlEscape(title)
         + QStringLiteral(
             "</title><style>body{font-family:\"Microsoft YaHei\",\"Noto Sans CJK "
             "SC\",sans-serif;margin:24px;color:#333}"
             "table{border-collapse:collapse;width:100%}th,td{border-bottom:1px solid #ddd;padding:6px "
             "8px;text-align:left}"
             "th{background:#536da5;color:#fff}tr:nth-child(even){background:#f5f5f5}td.n{text-align:right}"
             // A long name without spaces wraps anywhere instead of pushing the columns off screen.
             "td.name{max-width:30em;overflow-wrap:anywhere;word-break:break-all}"
             ".stopped{color:#800000;font-weight:bold}.range{color:#008000;font-weight:bold}</style></head><body>");
    h += QStringLiteral("<h1>") + htmlEscape(title) + QStringLiteral("</h1>");
    h += QStringLiteral("<p class=\"range\">导出范围：")
         + (page.rangeLabel.isEmpty() ? QStringLiteral("全部记录") : htmlEscape(page.rangeLabel))
         + QStringLiteral("</p>");
    // done and total are the caller's counts of finished and all conversations at the stop.
    if (page.stopped)
        h +=
            QStringLiteral("<p class=\"stopped\">导出已停止：只导出了 %1 / %2 个会话，本页只列出已完整导出的会话。</p>")
                .arg(page.done)
                .arg(page.total);
    // Inserted as is; escaping its record text is left to whoever built it.
    h += page.overview;
    // Counts the listed rows, not page.total, so empty conversations are not counted here.
    h += QStringLiteral("<p>共 %1 个会话").arg(page.rows.size());
    if (page.kept > 0)
        h += QStringLiteral("，其中 %1 个未变化，沿用上次导出").arg(page.kept);
    if (page.empty > 0)
        h += QStringLiteral("；%1 个会话在此范围内没有记录，未列出").arg(page.empty);
    h += QStringLiteral(
        "。</p><table><tr><th>类型</th><th>名称</th><th>号码</th><th>消息数</th><th>最早</th><th>最晚</th>"
        "<th>文件</th></tr>");
    // The name goes both into the cell and into its title, so the full name shows on hover when
    // the cell wraps it.
    for (const ExportedConversation& c : page.rows) {
        h += QStringLiteral("<tr><td>") + (c.group ? QStringLiteral("群") : QStringLiteral("好友"))
             + QStringLiteral("</td><td class=\"name\" title=\"") + htmlEscape(c.name) + QStringLiteral("\">")
             + htmlEscape(c.name) + QStringLiteral("</td><td>") + htmlEscape(c.number)
             + QStringLiteral("</td><td class=\"n\">") + QString::number(c.count) + QStringLiteral("</td><td>")
             + shownTime(c.first) + QStringLiteral("</td><td>") + shownTime(c.last)
             + QStringLiteral("</td><td>");
        QStringList links;
        // Only the first .html file gets a link; since files lists the first page first, the link
        // opens page one and the other pages are skipped.
        bool pageLinked = false;
        for (const QString& f : c.files) {
            QString label;
            if (f.endsWith(QStringLiteral(".html"))) {
                if (pageLinked)
                    continue;
                pageLinked = true;
                label = QStringLiteral("网页");
            } else if (f.endsWith(QStringLiteral(".txt"))) {
                label = QStringLiteral("文本");
            } else {
                // Any other suffix, in practice .json, is labelled JSON.
                label = QStringLiteral("JSON");
            }
            // The path is percent-encoded first, then HTML-escaped for the attribute.
            links << QStringLiteral("<a href=\"") + htmlEscape(hrefOf(f)) + QStringLiteral("\">") + label
                         + QStringLiteral("</a>");
        }
        h += links.join(QStringLiteral(" | ")) + QStringLiteral("</td></tr>");
    }
    h += QStringLiteral("</table></body></html>");
    // The page starts with the UTF-8 byte order mark, followed by the UTF-8 text.
    return QByteArray("\xEF\xBB\xBF") + h.toUtf8();
}

}  // namespace exporting
