#include "export/AccountExport.h"

#include "export/AccountExportFiles.h"
#include "export/ExportMedia.h"
#include "export/HtmlExport.h"
#include "export/PlainExport.h"
#include "platform/EventPump.h"
#include "platform/SaveFile.h"
#include "store/Account.h"
#include "store/ContactCache.h"
#include "store/Conversations.h"
#include "store/MessageQueries.h"
#include "store/RecordStore.h"
#include "store/SqlValues.h"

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
// every group of the group list.
QVector<Listed> listConversations(store::RecordStore& store, int generation)
{
    QVector<Listed> list;
    QHash<QString, QString> names;
    QVector<store::FriendRow> cached;
    QString error;
    if (store::LoadQQlist(
            store.account, [&] { store::SaveQQXml(store, store.account); }, &cached, &error))
        for (const store::FriendRow& row : cached)
            names.insert(row.qq, row.name);
    store.UniQ2.setSql(store::friendListSql(store.account));
    if (store.UniQ2.open()) {
        const store::ResultTable& t = store.UniQ2.result();
        const int uin = t.columnIndex(QStringLiteral("uin"));
        for (int r = 0; r < t.rowCount(); ++r) {
            const QString qq = t.text(r, uin);
            const QString name = names.value(qq).trimmed();
            list.push_back({false, qq, name.isEmpty() ? qq : names.value(qq)});
        }
    }
    store.UniQ2.close();
    if (store::LoadGroupList(store, generation).ok) {
        const store::ResultTable& t = store.UniQ4.result();
        for (int r = 0; r < t.rowCount(); ++r) {
            const store::GroupRow g = store::groupRowAt(t, generation, r);
            list.push_back({true, g.code, g.name.trimmed().isEmpty() ? g.code : g.name, g.discussion});
        }
    }
    store.UniQ4.close();
    return list;
}

QString optionsKey(const AccountExportRequest& r)
{
    return QStringLiteral("formats=%1;range=%2;style=%3;page=%4;paged=%5;pictures=%6;voice=%7")
        .arg(r.formats)
        .arg(r.range.key())
        .arg(r.formats & FormatHtml ? r.style : 0)
        .arg(r.formats & FormatHtml ? r.pageSize : 0)
        .arg(r.paged)
        .arg(r.pictures)
        .arg(r.voice);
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

// Removes the files of an earlier export that the new one does not keep.
void removeFiles(const QString& folder, const QStringList& files, const QStringList& keep)
{
    for (const QString& f : files)
        if (!keep.contains(f))
            QFile::remove(QDir(folder).filePath(f));
}

bool cancelRequested(const AccountExportProgress& p) { return p.cancelled && p.cancelled(); }

enum class Written { Ok, Stopped, Failed };

// Writes one conversation's files into `sub`, row by row in every chosen form.
Written writeConversation(const AccountExportRequest& request, const media::MediaFolders& mediaFolders,
                          const PageHeader& header, const Listed& who, const ConversationRows& rows,
                          const QString& folder, const QString& name, const AccountExportProgress& progress,
                          QStringList* files, QString* error)
{
    const QString sub = QDir(folder).filePath(name) + QLatin1Char('/');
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
        if (!text->open()) {
            *error = QStringLiteral("无法保存文件：") + sub + name + QStringLiteral(".txt");
            return Written::Failed;
        }
    }
    if (request.formats & FormatJson) {
        json = std::make_unique<JsonConversationWriter>(sub + name + QStringLiteral(".json"), identity, request.range,
                                                        rows.count());
        if (!json->open()) {
            *error = QStringLiteral("无法保存文件：") + sub + name + QStringLiteral(".json");
            return Written::Failed;
        }
    }
    auto abandon = [&](Written how) {
        // Nothing half-written stays: the forms not yet committed are dropped, pages removed.
        if (text)
            text->cancel();
        if (json)
            json->cancel();
        if (html)
            for (const QString& f : html->files())
                QFile::remove(f);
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

    const QDir base(folder);
    if (html)
        for (const QString& f : html->files())
            *files << base.relativeFilePath(f);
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
    if (!QDir().mkpath(folder))
        return failed(QStringLiteral("无法创建文件夹：") + folder);

    // A connection of the export's own: nothing a window holds is read.
    store::RecordStore store;
    QString error;
    switch (store::openAccount(store, request.dataFolder, request.account, &error)) {
    case store::OpenResult::Ok:
        break;
    case store::OpenResult::DatabaseMissing:
        return failed(store::databaseMissingMessage());
    case store::OpenResult::ConnectFailed:
        return failed(QStringLiteral("以下为错误信息，您可以发给作者\r") + error);
    }
    const int generation = store.account.generation;

    say(QStringLiteral("正在读取会话列表，请稍候..."));
    const QVector<Listed> list = listConversations(store, generation);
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
    const ExportRecord earlier = readExportRecord(folder);
    QHash<QString, ExportedConversation> before;
    QSet<QString> taken;
    for (const ExportedConversation& c : earlier.conversations) {
        before.insert(c.key, c);
        taken.insert(c.folder.toLower());
    }
    const bool sameOptions = earlier.options == options;

    ExportRecord record;
    record.options = options;
    IndexPage index;
    index.account = request.account;
    index.rangeLabel = request.range.label();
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
        QString literal;
        store::Query& query = who.group ? store.UniQ5 : store.UniQ1;
        if (store::sqlIntegerLiteral(who.number, &literal)) {
            query.setSql(who.discussion ? store::discussionMessageSql(store.account, literal)
                         : who.group    ? store::groupConversationSql(store.account, generation, literal)
                                        : store::friendMessageSql(store.account, literal));
            query.open();  // a group without its own table has no messages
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

        if (hadBefore && sameOptions && old->count == rows.count() && old->last == rows.lastTime()
            && allFilesExist(folder, *old)) {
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
        const Written w = writeConversation(request, media::mediaFoldersOf(store.account), header, who, rows, folder,
                                            entry.folder, progress, &entry.files, &error);
        query.close();
        if (w == Written::Stopped) {
            reached.remove(key);
            result.status = AccountExportResult::Stopped;
            break;
        }
        if (w == Written::Failed) {
            result.status = AccountExportResult::Failed;
            result.message = error;
            break;
        }
        // Pages of an earlier export that this one no longer has (fewer pages now).
        if (hadBefore)
            removeFiles(folder, old->files, entry.files);
        record.conversations << entry;
        index.rows << entry;
        ++result.written;
        ++done;
    }
    // Conversations this run did not reach keep their earlier files and record.
    for (const ExportedConversation& c : earlier.conversations)
        if (!reached.contains(c.key) && sameOptions)
            record.conversations << c;

    index.stopped = result.status != AccountExportResult::Done;
    index.done = done;
    index.kept = result.kept;
    index.empty = result.empty;
    result.indexFile = QDir(folder).filePath(QStringLiteral("index.html"));
    QString indexError;
    if (!saveBytes(result.indexFile, indexHtml(index), &indexError)
        || !writeExportRecord(folder, record, &indexError)) {
        if (result.status == AccountExportResult::Done)
            return failed(indexError);
    }
    if (result.status != AccountExportResult::Failed)
        result.message = accountExportSummary(result);
    return result;
}

}  // namespace exporting
