// messages DATA_FOLDER QQ --friend N | --group G, and search DATA_FOLDER QQ --friend N
// --keyword K [--desc]: the rows of the friend or group message view. search-all: the hits
// of every conversation. jump-to-date: the row a chosen day focuses.
#include "Commands.h"

#include "platform/ProgressLine.h"
#include "store/Account.h"
#include "store/Conversations.h"
#include "store/DateJump.h"
#include "store/Search.h"
#include "store/SearchAll.h"
#include "store/SearchIndex.h"

#include <memory>

namespace cli {
namespace {

// Writes the named columns of every row.
void writeColumns(const store::ResultTable& rows, const QStringList& names)
{
    // Each wanted name is turned into its column index once, before any row is read; every row
    // then prints its fields in the order of `names`.
    QList<int> columns;
    for (const QString& name : names)
        columns << rows.columnIndex(name);
    // One list serves every row; `clear()` keeps the previous row's fields out of the next one.
    QStringList fields;
    for (int row = 0; row < rows.rowCount(); ++row) {
        fields.clear();
        for (int c : columns)
            fields << rows.text(row, c);
        writeRow(fields);
    }
}

// Prints the named columns of each row as the statement steps, through one buffer.
class ColumnPrinter {
public:
    // The printer stores only the wanted names here; their positions are found later, when the
    // statement hands its column list to the `columns()` handler.
    explicit ColumnPrinter(const QStringList& names) : m_names(names) {}
    // The returned handler captures `this`, so the printer must outlive the statement call it is
    // given to. For each wanted name it takes the first statement column that matches without
    // regard to case, or -1. For example, with statement columns {"MSGID", "time0"}, "msgId" maps
    // to 0, "time0" to 1 and "type0" to -1.
    store::ColumnsHandler columns()
    {
        return [this](const QStringList& all) {
            m_columns.clear();
            for (const QString& name : m_names) {
                int index = -1;
                // The `index < 0` test ends the scan at the first match.
                for (int i = 0; i < all.size() && index < 0; ++i)
                    if (all[i].compare(name, Qt::CaseInsensitive) == 0)
                        index = i;
                // A -1 is pushed too, so `m_columns` stays aligned with `m_names` and every row
                // prints the same number of fields.
                m_columns.push_back(index);
            }
        };
    }
    // Called once for each stepped row. Each wanted column gives one field, and a column the
    // statement lacks gives an empty field. `m_scratch` is passed to every `utf8` call, then the
    // row is closed.
    store::RowHandler rows()
    {
        return [this](const store::StepRow& row) {
            for (const int c : m_columns)
                m_out.field(c < 0 ? std::string_view() : row.utf8(c, m_scratch));
            m_out.endRow();
        };
    }
    // On failure, what is still buffered is dropped, then the failure is reported.
    int fail(const QString& message)
    {
        // The member `fail` hides `cli::fail` inside the class, so the qualified name is needed
        // here; without it the call would recurse into this member.
        m_out.discard();
        return cli::fail(message);
    }

private:
    QStringList m_names;
    // Filled by the `columns()` handler and empty until it runs; -1 marks a missing column.
    std::vector<int> m_columns;
    std::string m_scratch;
    // The tab-separated output; rows wait here until the writer emits them or `discard()` drops
    // them.
    TsvWriter m_out;
};

// The field order for friend rows, also used by jump-to-date.
const QStringList kFriendColumns = {"type0", "flag0", "mes0", "time0", "msgId"};
// Group rows add the sender's number and nickname to the friend fields.
const QStringList kGroupColumns = {"type0", "senduin", "nickName", "mes0", "time0", "msgId"};

}  // namespace

// Friend rows are streamed through a `ColumnPrinter` while the statement steps. Group rows are
// first loaded into the store's `UniQ5` result and then written as a whole table.
int runMessages(const CliArgs& args)
{
    const bool friendView = args.has(QStringLiteral("--friend"));
    const bool discussion = args.has(QStringLiteral("--discussion"));
    // The three flags are summed as integers and the sum must be exactly 1; for example,
    // `--friend` with `--group` gives 2, and no option gives 0, and both are refused.
    if (int(friendView) + int(args.has(QStringLiteral("--group"))) + int(discussion) != 1)
        return fail(QStringLiteral("give either --friend N, --group G or --discussion D"));
    store::RecordStore store;
    QString message;
    if (!openAccountForCli(store, args.positional[0], args.positional[1], &message))
        return fail(message);
    if (friendView) {
        ColumnPrinter printer(kFriendColumns);
        const store::FriendConversation shown =
            store::friendConversationRows(store, args.value("--friend"), printer.columns(), printer.rows());
        // Rows already buffered before the failure are dropped, so a failed run prints only the
        // error.
        if (!shown.ok)
            return printer.fail(engineMessage(shown.error));
    } else {
        // A group without its message table is an empty conversation, as in the window; a table
        // that cannot be read fails.
        QString failure;
        // The same call serves groups and discussions; the `discussion` flag picks which option's
        // value is the code and is passed on.
        store::showGroupConversation(store, store.account.generation,
                                     args.value(discussion ? "--discussion" : "--group"), discussion, &failure);
        if (!failure.isEmpty())
            return fail(engineMessage(failure));
        writeColumns(store.UniQ5.result(), kGroupColumns);
    }
    return 0;
}

// A search through one friend's conversation, limited to text messages. `--desc` picks the order.
// Hits stream out with the same fields as `messages --friend`.
int runSearch(const CliArgs& args)
{
    if (!args.has(QStringLiteral("--friend")) || !args.has(QStringLiteral("--keyword")))
        return fail(QStringLiteral("give --friend N and --keyword K"));
    store::RecordStore store;
    QString message;
    if (!openAccountForCli(store, args.positional[0], args.positional[1], &message))
        return fail(message);
    ColumnPrinter printer(kFriendColumns);
    const store::SearchResult found = store::serhRows(store, args.value("--keyword"), store::MessageKinds::TextOnly,
                                                      store::messageOrder(args.has(QStringLiteral("--desc"))),
                                                      args.value("--friend"), printer.columns(), printer.rows());
    if (!found.ok)
        return printer.fail(engineMessage(found.error));
    return 0;
}

int runSearchAll(const CliArgs& args)
{
    if (args.has(QStringLiteral("--clear-index"))) {
        // Clearing the index must stand alone; any positional argument or `--keyword` is refused.
        if (!args.positional.isEmpty() || args.has(QStringLiteral("--keyword")))
            return fail(QStringLiteral("--clear-index takes no other argument"));
        int removed = 0;
        QString error;
        if (!store::clearSearchIndexes(&removed, &error))
            return fail(error);
        // Output is one row: the index folder and how many entries were removed.
        writeRow({store::searchIndexFolder(), QString::number(removed)});
        return 0;
    }
    // The search mode checks for exactly two positional arguments itself, since the
    // `--clear-index` mode takes none.
    if (args.positional.size() != 2)
        return fail(QStringLiteral("expected 2 arguments, got %1").arg(args.positional.size()));
    if (!args.has(QStringLiteral("--keyword")))
        return fail(QStringLiteral("give --keyword K"));
    store::SearchAllRequest request;
    request.keyword = args.value(QStringLiteral("--keyword"));
    request.newestFirst = args.has(QStringLiteral("--desc"));
    QString message;
    // The dates are checked before the account is opened, so a bad date fails without touching the
    // data.
    if (!store::parseDateRange(args.value(QStringLiteral("--from")), args.value(QStringLiteral("--to")), &request.range,
                               &message))
        return fail(message);
    store::RecordStore store;
    if (!openAccountForCli(store, args.positional[0], args.positional[1], &message))
        return fail(message);
    const store::AccountState& account = store.account;
    // The names are resolved once and handed to both search paths.
    const store::ConversationNames names = store::conversationNames(store, account);
    // The first search of an account builds its index: on a terminal, a line shows how far.
    std::unique_ptr<platform::ProgressLine> building;
    store::IndexBuildHooks hooks;
    // The progress line is made only when an index build actually starts, so a search on an
    // existing index draws nothing.
    hooks.started = [&building] {
        building = std::make_unique<platform::ProgressLine>(QStringLiteral("正在建立搜索索引 %"), false);
    };
    // Reports that arrive before `started` are ignored, because there is no line yet.
    hooks.progress = [&building](int percent) {
        if (building)
            building->update(percent, 100);
    };
    // `--scan` takes the path without index hooks, so no progress line is ever made there.
    const store::SearchAllResult found = args.has(QStringLiteral("--scan"))
                                             ? store::searchAllByScan(store, account, request, names, store.UniQAll)
                                             : store::searchAll(store, account, request, names, store.UniQAll, hooks);
    // The progress line is destroyed before any result or error is written.
    building.reset();
    if (!found.ok)
        return fail(engineMessage(found.error));
    // Each hit prints four fields in this order: conversation, sender, time, text.
    writeColumns(store.UniQAll.result(), {"conv0", "sender0", "time0", "mes0"});
    return 0;
}

// Only friends and groups are offered here; the group path always passes `discussion` as false.
int runJumpToDate(const CliArgs& args)
{
    const bool friendView = args.has(QStringLiteral("--friend"));
    // The equality is true when both `--friend` and `--group` are given or when neither is, so
    // each of those cases is refused.
    if (friendView == args.has(QStringLiteral("--group")) || !args.has(QStringLiteral("--date")))
        return fail(QStringLiteral("give either --friend N or --group G, and --date YYYY-MM-DD"));
    QString message;
    // The date is checked before the account is opened.
    const QDate day = store::parseDate(args.value(QStringLiteral("--date")), &message);
    if (!day.isValid())
        return fail(message);
    store::RecordStore store;
    if (!openAccountForCli(store, args.positional[0], args.positional[1], &message))
        return fail(message);
    // The group table is the default; the friend branch points `rows` at the friend table instead.
    const store::ResultTable* rows = &store.UniQ5.result();
    if (friendView) {
        const store::FriendConversation shown = store::showFriendConversation(store, args.value("--friend"));
        if (!shown.ok)
            return fail(engineMessage(shown.error));
        rows = &store.UniQ1.result();
    } else {
        QString failure;
        store::showGroupConversation(store, store.account.generation, args.value("--group"), false, &failure);
        if (!failure.isEmpty())
            return fail(engineMessage(failure));
    }
    // A negative result means no row matched the day, and it is reported as a failure.
    const int row = store::rowForDate(*rows, day);
    if (row < 0)
        return fail(QStringLiteral("当前无聊天数据"));
    const QStringList& names = friendView ? kFriendColumns : kGroupColumns;
    // The first field is the row number counted from 1; a match on the first row prints "1".
    QStringList fields{QString::number(row + 1)};
    for (const QString& name : names)
        fields << rows->text(row, rows->columnIndex(name));
    writeRow(fields);
    return 0;
}

}  // namespace cli
