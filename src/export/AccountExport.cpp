#include "export/AccountExport.h"

#include "export/AccountExportFiles.h"
#include "export/ExportMedia.h"
#include "export/HtmlExport.h"
#include "export/PlainExport.h"
#include "platform/EngineError.h"
#include "platform/EventPump.h"
#include "platform/Paths.h"
#include "platform/SaveFile.h"
#include "store/Account.h"
#include "store/ContactCache.h"
#include "store/Conversations.h"
#include "store/MessageQueries.h"
#include "stats/StatsSvg.h"
#include "store/RecordStore.h"
#include "store/SearchSources.h"
#include "store/SqlValues.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <memory>

namespace exporting {
namespace {

struct Listed {
    bool group = false;  // a group or a discussion group
    QString number;
    QString name;
    bool discussion = false;
};

// Every friend with messages (names from the contact list cache, else the number), then
// every group of the group list. False with the engine's text when either list cannot be read.
bool listConversations(store::RecordStore& store, int generation, QVector<Listed>* out, QString* error)
{
    QVector<Listed>& list = *out;
    QHash<QString, QString> names;
    QVector<store::FriendRow> cached;
    QString cacheError;  // no cache: the numbers stand for the names
    if (store::LoadQQlist(
            store.account, [&] { store::SaveQQXml(store, store.account); }, &cached, &cacheError))
        for (const store::FriendRow& row : cached)
            names.insert(row.qq, row.name);
    store.UniQ2.setSql(store::friendListSql(store.account));
    if (!store.UniQ2.open()) {
        *error = store.UniQ2.errorString();
        return false;
    }
    {
        const store::ResultTable& t = store.UniQ2.result();
        const int uin = t.columnIndex(QStringLiteral("uin"));
        for (int r = 0; r < t.rowCount(); ++r) {
            const QString qq = t.text(r, uin);
            const QString name = names.value(qq).trimmed();
            list.push_back({false, qq, name.isEmpty() ? qq : names.value(qq)});
        }
    }
    store.UniQ2.close();
    const store::GroupListResult groups = store::LoadGroupList(store, generation);
    if (!groups.ok) {
        *error = groups.error;
        return false;
    }
    const store::ResultTable& t = store.UniQ4.result();
    for (int r = 0; r < t.rowCount(); ++r) {
        const store::GroupRow g = store::groupRowAt(t, generation, r);
        list.push_back({true, g.code, g.name.trimmed().isEmpty() ? g.code : g.name, g.discussion});
    }
    store.UniQ4.close();
    return true;
}

// Opens a conversation's messages into `query`. Only a group of the later generation without
// a table of its own has none; any other failure is the engine's, with its text in *error.
bool openConversation(store::RecordStore& store, int generation, const Listed& who, store::Query& query,
                      QString* error)
{
    QString literal;
    if (!store::sqlIntegerLiteral(who.number, &literal))
        return true;  // a number that is not one names no table and no rows
    query.setSql(who.discussion ? store::discussionMessageSql(store.account, literal)
                 : who.group    ? store::groupConversationSql(store.account, generation, literal)
                                : store::friendMessageSql(store.account, literal));
    if (query.open())
        return true;
    *error = query.errorString();
    if (!who.group || who.discussion || generation != 2)
        return false;
    std::vector<QVariantList> found;
    QString schemaError;
    if (!store::selectBound(store.UniC1.handle(),
                            QStringLiteral("select 1 from sqlite_master where type='table' and lower(name)=lower(?1)"),
                            {QStringLiteral("tb_TroopMsg_") + literal}, &found, &schemaError)) {
        *error = schemaError;
        return false;
    }
    return found.empty();
}

QString optionsKey(const AccountExportRequest& r)
{
    return QStringLiteral("formats=%1;range=%2;style=%3;page=%4;paged=%5;pictures=%6;voice=%7;stats=%8")
        .arg(r.formats)
        .arg(r.range.key())
        .arg(r.formats & FormatHtml ? r.style : 0)
        .arg(r.formats & FormatHtml ? r.pageSize : 0)
        .arg(r.paged)
        .arg(r.pictures)
        .arg(r.voice)
        .arg(r.formats & FormatHtml ? r.stats : false);
}

bool allFilesExist(const QString& folder, const ExportedConversation& c)
{
    if (c.files.isEmpty())
        return false;
    for (const QString& f : c.files)
        if (!QFileInfo(QDir(folder).filePath(f)).isFile())
            return false;
    return true;
}

bool saveBytes(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && platform::commitSaveFile(file))
        return true;
    *error = QStringLiteral("无法保存文件：") + path + QStringLiteral("\r") + file.errorString();
    return false;
}

// What decides whether a conversation is written again: the choices, the account, the
// conversation's name (it heads every file) and every cell of the rows that is written.
QString exportDigest(const QString& options, const QString& account, const Listed& who, const ConversationRows& rows)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QString kind = who.group ? QStringLiteral("group") : QStringLiteral("friend");
    // The stamp (the conversation's first time, in range or not) names the exported pictures.
    for (const QString& part :
         {options, account, kind, who.number, who.name, rows.stamp(), QString::fromLatin1(rows.digest())}) {
        const QByteArray bytes = part.toUtf8();
        const qint64 size = bytes.size();
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(&size), sizeof size));
        hash.addData(bytes);
    }
    return QString::fromLatin1(hash.result().toHex());
}

// Removes the files of an earlier export that the new one does not keep.
void removeFiles(const QString& folder, const QStringList& files, const QStringList& keep)
{
    for (const QString& f : files)
        if (!keep.contains(f))
            QFile::remove(QDir(folder).filePath(f));
}

bool cancelRequested(const AccountExportProgress& p) { return p.cancelled && p.cancelled(); }

// The folders a conversation is written into before it takes its place, and the earlier
// folder is moved to while it does.
const QString kStagingPrefix = QStringLiteral(".chatvane-part-");
const QString kAsidePrefix = QStringLiteral(".chatvane-old-");

// What an earlier run left when it ended between the steps of a swap: a folder written in
// part goes, an earlier folder moved aside goes back when nothing took its place.
void recoverInterruptedSwaps(const QString& folder)
{
    QDir dir(folder);
    for (const QFileInfo& f : dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString name = f.fileName();
        if (f.isSymLink())
            continue;
        if (name.startsWith(kStagingPrefix)) {
            QDir(f.filePath()).removeRecursively();
        } else if (name.startsWith(kAsidePrefix)) {
            const QString original = name.mid(kAsidePrefix.size());
            if (platform::isPlainFileName(original) && !QFileInfo::exists(dir.filePath(original)))
                dir.rename(name, original);
            else
                QDir(f.filePath()).removeRecursively();
        }
    }
}

// Puts the conversation folder written as `staging` in the place of `name`. An earlier
// folder of that name is moved aside first and put back when the new one cannot take its
// place; what of it the earlier export did not write (a file of the user's) is moved into
// the new folder, the rest removed with it.
bool swapIntoPlace(const QString& folder, const QString& staging, const QString& name, QString* error)
{
    QDir dir(folder);
    const QString aside = kAsidePrefix + name;
    const bool earlier = QFileInfo::exists(dir.filePath(name));
    if (earlier && !dir.rename(name, aside)) {
        *error = QStringLiteral("无法替换文件夹：") + dir.filePath(name);
        QDir(dir.filePath(staging)).removeRecursively();
        return false;
    }
    if (!dir.rename(staging, name)) {
        *error = QStringLiteral("无法替换文件夹：") + dir.filePath(name);
        QDir(dir.filePath(staging)).removeRecursively();
        if (earlier)
            dir.rename(aside, name);
        return false;
    }
    if (!earlier)
        return true;
    const QDir old(dir.filePath(aside)), fresh(dir.filePath(name));
    static const QStringList ours = {QStringLiteral("Img"), QStringLiteral("Audio"), QStringLiteral("Face")};
    for (const QString& entry : old.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const bool written = ours.contains(entry) || entry.startsWith(name + QLatin1Char('.'))
                             || entry.startsWith(name + QStringLiteral("_第"));
        if (!written && !QFileInfo::exists(fresh.filePath(entry)))
            QDir().rename(old.filePath(entry), fresh.filePath(entry));
    }
    QDir(old.path()).removeRecursively();
    return true;
}

enum class Written { Ok, Stopped, Failed };

// Writes one conversation's files, named after `name`, into the new folder `staging` of
// `folder`, row by row in every chosen form; `files` as they will be once the staging folder
// is renamed to `name`. The staging folder is removed unless the result is Ok.
Written writeConversation(const AccountExportRequest& request, const media::MediaFolders& mediaFolders,
                          const PageHeader& header, const QString& statsHeader, const Listed& who,
                          const ConversationRows& rows, const QString& folder, const QString& name,
                          const QString& staging, const AccountExportProgress& progress, QStringList* files,
                          QString* error)
{
    const QString sub = QDir(folder).filePath(staging) + QLatin1Char('/');
    if (!QDir().mkpath(sub)) {
        *error = QStringLiteral("无法创建文件夹：") + sub;
        return Written::Failed;
    }
    HtmlExportRequest pages;
    pages.chosenFile = sub + name + QStringLiteral(".html");
    pages.friendQQ = who.number;
    pages.displayName = who.name;
    pages.group = who.group;
    pages.range = request.range;
    pages.style = request.style;
    pages.pageSize = request.pageSize;
    pages.paged = request.paged;
    pages.pictures = request.pictures;
    pages.voice = request.voice;
    pages.statsHeader = statsHeader;
    const ExportRun run{exportPathsFor(pages.chosenFile, who.number, rows.stamp(), who.group, mediaFolders),
                        progress.reportError};

    const ConversationIdentity identity{who.group, who.number, who.name, request.account};
    std::unique_ptr<HtmlPageSeries> html;
    std::unique_ptr<TextConversationWriter> text;
    std::unique_ptr<JsonConversationWriter> json;
    if (request.formats & FormatHtml)
        html = std::make_unique<HtmlPageSeries>(run, pages, header, rows.count(), sub);
    if (request.formats & FormatText) {
        text = std::make_unique<TextConversationWriter>(sub + name + QStringLiteral(".txt"), identity, request.range,
                                                        rows.count());
        if (!text->open(error))
            return Written::Failed;
    }
    if (request.formats & FormatJson) {
        json = std::make_unique<JsonConversationWriter>(sub + name + QStringLiteral(".json"), identity, request.range,
                                                        rows.count());
        if (!json->open(error))
            return Written::Failed;
    }
    auto abandon = [&](Written how) {
        // Nothing half-written stays: the forms not yet committed are dropped, the folder removed.
        if (text)
            text->cancel();
        if (json)
            json->cancel();
        QDir(sub).removeRecursively();
        return how;
    };

    int pagesSeen = 0;
    for (int i = 0; i < rows.count(); ++i) {
        MessageFields m = rows.at(i);
        resolveMedia(run, m, request.pictures, request.voice);
        if (html && !html->add(m, error))
            return abandon(Written::Failed);
        if (text)
            text->add(m);
        if (json)
            json->add(m);
        const bool pageDone = html && html->pagesWritten() != pagesSeen;
        if (pageDone) {
            pagesSeen = html->pagesWritten();
            if (progress.pageWritten)
                progress.pageWritten(pagesSeen, html->pages());
        }
        if (pageDone || (i & 255) == 255) {
            platform::pumpEvents();
            if (cancelRequested(progress) && i + 1 < rows.count())
                return abandon(Written::Stopped);
        }
    }
    if (html && rows.count() == 0 && !html->finish(error))
        return abandon(Written::Failed);
    if ((text && !text->commit(error)) || (json && !json->commit(error)))
        return abandon(Written::Failed);

    const QDir base(sub);
    if (html)
        for (const QString& f : html->files())
            *files << name + QLatin1Char('/') + base.relativeFilePath(f);
    if (text)
        *files << name + QLatin1Char('/') + name + QStringLiteral(".txt");
    if (json)
        *files << name + QLatin1Char('/') + name + QStringLiteral(".json");
    return Written::Ok;
}

}  // namespace

int exportFormatOf(const QString& name)
{
    if (name == QLatin1String("html"))
        return FormatHtml;
    if (name == QLatin1String("txt"))
        return FormatText;
    if (name == QLatin1String("json"))
        return FormatJson;
    return 0;
}

QString accountExportSummary(const AccountExportResult& r)
{
    QString s =
        r.status == AccountExportResult::Stopped ? QStringLiteral("导出已停止：") : QStringLiteral("导出完成：");
    s += QStringLiteral("共 %1 个会话，本次写出 %2 个").arg(r.conversations).arg(r.written);
    s += QStringLiteral("，%1 个未变化，沿用上次导出").arg(r.kept);
    if (r.empty > 0)
        s += QStringLiteral("，%1 个在此范围内没有记录").arg(r.empty);
    return s + QStringLiteral("。");
}

AccountExportResult exportAccount(const AccountExportRequest& request, const AccountExportProgress& progress)
{
    AccountExportResult result;
    auto failed = [&](const QString& message) {
        result.status = AccountExportResult::Failed;
        result.message = message;
        return result;
    };
    auto say = [&](const QString& text) {
        if (progress.busyText)
            progress.busyText(text);
    };
    if (request.formats == 0)
        return failed(QStringLiteral("没有选择导出格式！"));
    const QString folder = QDir::cleanPath(QDir(request.folder).absolutePath());
    const bool madeFolder = !QFileInfo::exists(folder);
    if (!QDir().mkpath(folder))
        return failed(QStringLiteral("无法创建文件夹：") + folder);

    // A connection of the export's own: nothing a window holds is read.
    store::RecordStore store;
    QString error;
    const store::OpenResult opened = store::openAccount(store, request.dataFolder, request.account, &error);
    if (opened != store::OpenResult::Ok)
        return failed(store::openFailureMessage(opened, error));
    const int generation = store.account.generation;

    say(QStringLiteral("正在读取会话列表，请稍候..."));
    QVector<Listed> list;
    if (!listConversations(store, generation, &list, &error))
        return failed(platform::engineErrorPrefix() + error);
    result.conversations = list.size();

    PageHeader header;
    if (request.formats & FormatHtml) {
        HtmlExportProgress headerProgress;
        headerProgress.busyText = progress.busyText;
        header = fetchPageHeader(request.style, headerProgress);
        if (!header.ok) {
            result.status = AccountExportResult::HeaderFailed;
            result.message = headerFailureMessage(header.text);
            return result;
        }
    }
    say(QStringLiteral("正在导出全部记录，请稍候..."));

    const QString options = optionsKey(request);
    recoverInterruptedSwaps(folder);
    const ExportRecord earlier = readExportRecord(folder);
    QHash<QString, ExportedConversation> before;
    QSet<QString> taken;
    // Entries that name anything but our own files are dropped: their files are left alone.
    ExportRecord trusted;
    trusted.options = earlier.options;
    for (const ExportedConversation& c : earlier.conversations)
        if (trustedExportEntry(folder, c) && !before.contains(c.key) && !taken.contains(c.folder.toLower())) {
            before.insert(c.key, c);
            taken.insert(c.folder.toLower());
            trusted.conversations << c;
        }
    // Nothing else in the folder is written into: a new conversation's folder name is one not there.
    for (const QString& entry :
         QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        taken.insert(entry.toLower());

    ExportRecord record;
    record.options = options;
    IndexPage index;
    index.account = request.account;
    index.rangeLabel = request.range.label();
    if ((request.formats & FormatHtml) && request.stats) {
        say(QStringLiteral("正在统计，请稍候..."));
        index.overview = stats::accountOverviewHtml(store.account, request.range);
    }
    index.total = list.size();
    QSet<QString> reached;

    int done = 0;
    for (const Listed& who : list) {
        if (cancelRequested(progress)) {
            result.status = AccountExportResult::Stopped;
            break;
        }
        if (progress.conversationStarted)
            progress.conversationStarted(done + 1, list.size(), who.name);
        platform::pumpEvents();

        const QString key = (who.discussion ? QStringLiteral("discussion:")
                             : who.group    ? QStringLiteral("group:")
                                            : QStringLiteral("friend:"))
                            + who.number;
        store::Query& query = who.group ? store.UniQ5 : store.UniQ1;
        query.clearSql();
        query.close();
        if (!openConversation(store, generation, who, query, &error)) {
            result.status = AccountExportResult::Failed;
            result.message = platform::engineErrorPrefix() + error;
            break;
        }
        const ConversationRows rows(query.result(), who.group, request.range);
        reached.insert(key);
        const auto old = before.constFind(key);
        const bool hadBefore = old != before.constEnd();
        if (rows.count() == 0) {
            // Empty in this range: the earlier export's files of it are no longer listed anywhere.
            if (hadBefore)
                removeFiles(folder, old->files, {});
            ++result.empty;
            ++done;
            query.close();
            continue;
        }

        // Kept only when the same rows would be written the same way again.
        const QString digest = exportDigest(options, request.account, who, rows);
        if (hadBefore && old->digest == digest && allFilesExist(folder, *old)) {
            ExportedConversation kept = *old;
            kept.name = who.name;
            record.conversations << kept;
            index.rows << kept;
            ++result.kept;
            ++done;
            query.close();
            continue;
        }

        ExportedConversation entry;
        entry.key = key;
        entry.group = who.group;
        entry.number = who.number;
        entry.name = who.name;
        entry.folder = hadBefore ? old->folder : uniqueName(safeConversationName(who.name, who.number), &taken);
        entry.count = rows.count();
        entry.first = rows.firstTime();
        entry.last = rows.lastTime();
        entry.digest = digest;
        // Written beside the earlier folder, which stays as it was until the new one is complete.
        const QString staging = kStagingPrefix + entry.folder;
        // The conversation's own charts, counted on a connection of their own like the index's.
        const QString statsHeader =
            (request.formats & FormatHtml) && request.stats
                ? stats::conversationOverviewHtml(store.account,
                                                  who.discussion ? stats::Scope::Discussion
                                                  : who.group    ? stats::Scope::Group
                                                                 : stats::Scope::Friend,
                                                  who.number, request.range, QStringLiteral("聊天统计"))
                : QString();
        Written w = writeConversation(request, media::mediaFoldersOf(store.account), header, statsHeader, who, rows,
                                      folder, entry.folder, staging, progress, &entry.files, &error);
        query.close();
        if (w == Written::Ok && !swapIntoPlace(folder, staging, entry.folder, &error))
            w = Written::Failed;
        if (w == Written::Stopped) {
            reached.remove(key);
            result.status = AccountExportResult::Stopped;
            break;
        }
        if (w == Written::Failed) {
            reached.remove(key);  // its earlier folder, if any, is still there
            result.status = AccountExportResult::Failed;
            result.message = error;
            break;
        }
        record.conversations << entry;
        index.rows << entry;
        ++result.written;
        ++done;
    }
    // Conversations this run did not reach (a stop, a failure) keep their earlier files and
    // record, and the index lists them: it lists every conversation that is on disk.
    for (const ExportedConversation& c : trusted.conversations)
        if (!reached.contains(c.key) && allFilesExist(folder, c)) {
            record.conversations << c;
            index.rows << c;
        }

    // A run that made the folder and was stopped before any conversation was in it leaves no
    // folder behind (an index of nothing is no export).
    if (madeFolder && result.status == AccountExportResult::Stopped && record.conversations.isEmpty()) {
        QDir(folder).removeRecursively();
        result.message = accountExportSummary(result);
        return result;
    }
    index.stopped = result.status != AccountExportResult::Done;
    index.done = done;
    index.kept = result.kept;
    index.empty = result.empty;
    result.indexFile = QDir(folder).filePath(QStringLiteral("index.html"));
    QString indexError;
    const bool indexWritten = saveBytes(result.indexFile, indexHtml(index), &indexError)
                              && writeExportRecord(folder, record, &indexError);
    if (!indexWritten && result.status == AccountExportResult::Done)
        return failed(indexError);
    if (result.status != AccountExportResult::Failed)
        result.message = accountExportSummary(result);
    // After a stop or a failure the index is still written; when it cannot be, that is said too.
    if (!indexWritten)
        result.message += QStringLiteral("\r") + indexError;
    return result;
}

}  // namespace exporting
