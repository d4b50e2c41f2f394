/*
 * Builds a two-account fixture data folder and derives from each account's database a fixed list
 * of damaged copies, each a BrokenDatabase that carries replacement bytes for the database, friend
 * list and companion files. brokenDatabases reads each base database and hands it to a Deriver,
 * which appends variants to one shared vector in this order: truncations, bit flips, header
 * fields, companion files, SQL edits run on a scratch copy in the work folder, then friend-list
 * variants. The bit flips and the companion noise draw from one seeded generator, so the list
 * stays the same only while that call order stays the same. layOut later copies the base folder
 * once and writes one variant's files into it.
 */
#include "BrokenDatabases.h"

#include "fixtures/Content.h"
#include "fixtures/FriendList.h"
#include "fixtures/Writer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstdint>
#include <random>
#include <set>
#include <utility>

namespace robustness {
namespace {

using namespace fixtures;

Friend person(const char* uin, const QString& name)
{
    Friend f;
    f.uin = QString::fromLatin1(uin);
    f.name = name;
    return f;
}

// Starts from a text message so the other fields are filled in the same way, then overrides only
// the kind.
Message ofKind(qint64 time, int type, int direction, const QString& content)
{
    Message m = textMessage(time, direction, content);
    m.type = type;
    return m;
}

// One message of every kind the views tell apart, plus an unknown kind and direction.
void everyKind(Friend& f, qint64 t, const QString& picture, const QString& voice)
{
    // The messages are 60 seconds apart from t, so with t = 1360000000 the last one, the keyword
    // text, is at 1360000420.
    f.messages = {textMessage(t, flag::Sent, QStringLiteral("你好 /微笑")),
                  pictureMessage(t + 60, flag::Received, picture),
                  voiceMessage(t + 120, flag::Sent, voice, 2),
                  ofKind(t + 180, kind::VideoCall, flag::Received, QStringLiteral("abc")),
                  ofKind(t + 240, kind::Mail, flag::Sent, QStringLiteral("邮件")),
                  ofKind(t + 300, kind::Emoji, flag::Received, QStringLiteral("[emoji]")),
                  ofKind(t + 360, 5, 2, QStringLiteral("xyz")),
                  textMessage(t + 420, flag::Received, QStringLiteral("关键字 keyword"))};
}

// Builds count messages one minute apart. Index i is a picture named GPIC when i % 5 == 1 (i = 1,
// 6, 11) and text otherwise, and senders cycle through three numbers and nicknames; for example i
// = 4 is sender 20001, 群友1.
Group group(const char* code, const QString& name, qint64 t, int count)
{
    Group g;
    g.code = QString::fromLatin1(code);
    g.name = name;
    for (int i = 0; i < count; ++i)
        g.messages.push_back(groupMessage(t + 60 * i, i % 5 == 1 ? kind::Picture : kind::Text,
                                          QStringLiteral("2000%1").arg(i % 3), QStringLiteral("群友%1").arg(i % 3),
                                          i % 5 == 1 ? QStringLiteral("GPIC") : QStringLiteral("第%1条").arg(i)));
    return g;
}

// Account two is marked generation 2. Account one has a nameless group with no troop row, and
// account two has an empty group with no message table, so even the base folder holds missing rows
// and tables. PIC1, PIC2, GPIC and the voices match names used in the messages.
DataFolder baseDescription()
{
    Account one;
    one.uin = QString::fromLatin1(kGen1.uin);
    one.friendListForm = FriendListForm::XmlPlist;
    Friend zhang = person(kGen1.friendQQ, QStringLiteral("张三"));
    everyKind(zhang, 1360000000, imgContent(QStringLiteral("PIC1")), QStringLiteral("VOICE1"));
    zhang.generated.count = 600;  // enough rows for a database of several pages
    zhang.generated.firstTime = 1360100000;
    Friend li = person("20002", QStringLiteral("李四"));
    li.messages = {textMessage(1361000000, flag::Received, QStringLiteral("在吗")),
                   textMessage(1361000060, flag::Sent, QStringLiteral("在"))};
    one.friends = {zhang, li};
    Group nameless = group("300002", QString(), 1362000000, 3);
    nameless.troopRow = false;
    one.groups = {group(kGen1.groupCode, QStringLiteral("同学群"), 1362000000, 12), nameless};
    one.pictures = {Picture{QStringLiteral("PIC1"), PictureFile::Image},
                    Picture{QStringLiteral("GPIC"), PictureFile::Image}};
    one.voices = {Voice{QStringLiteral("VOICE1"), 2000}};

    Account two;
    two.uin = QString::fromLatin1(kGen2.uin);
    two.generation = 2;
    two.friendListForm = FriendListForm::XmlPlist;
    Friend wang = person(kGen2.friendQQ, QStringLiteral("王五"));
    everyKind(wang, 1363000000, imgContent(QStringLiteral("PIC2")), QStringLiteral("VOICE2"));
    wang.generated.count = 250;
    wang.generated.firstTime = 1363100000;
    two.friends = {wang};
    Group empty = group("400002", QStringLiteral("空群"), 1364000000, 0);
    empty.messageTable = false;
    two.groups = {group(kGen2.groupCode, QStringLiteral("周末群"), 1364000000, 10), empty};
    two.pictures = {Picture{QStringLiteral("PIC2"), PictureFile::ImageOrigin}};
    two.voices = {Voice{QStringLiteral("VOICE2"), 2000}};

    DataFolder data;
    data.accounts = {one, two};
    return data;
}

// A file that is missing or cannot be opened reads as an empty array. walCopy treats that as
// failure, and brokenDatabases treats it as too small.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString databasePath(const QString& folder, const BaseAccount& account)
{
    return folder + QLatin1Char('/') + databaseRelativePath(QString::fromLatin1(account.uin));
}

// Collects the variants of one account's database.
class Deriver {
public:
    // m_out is held by reference, so the caller's vector must outlive the Deriver; every variant
    // is appended to it in call order.
    Deriver(const BaseAccount& account, QByteArray base, QString work, std::vector<BrokenDatabase>& out)
        : m_account(account),
          m_base(std::move(base)),
          m_work(std::move(work)),
          m_out(out)
    {}

    void add(const QString& family, const QString& name, const QByteArray& database, const QByteArray& friendList = {},
             const QByteArray& wal = {}, const QByteArray& journal = {})
    {
        // Appends the account number to the name, e.g. "cut at 0 of N (10001)", so the same damage
        // on both accounts can be told apart in failure messages.
        m_out.push_back(BrokenDatabase{family,
                                       name + QStringLiteral(" (") + QLatin1String(m_account.uin) + QLatin1Char(')'),
                                       m_account, database, friendList, wal, journal});
    }

    // Header fields set to values a healthy file never has.
    void headerFields()
    {
        // Each entry overwrites f.bytes.size() bytes at its offset in a fresh copy of the base.
        // Because the replacement has the same length, the file size and all other bytes stay as
        // they were, giving one variant per entry.
        struct Field {
            const char* name;
            int offset;
            QByteArray bytes;
        } fields[] = {
            {"page size 512 on a larger file", 16, QByteArray("\x02\x00", 2)},
            {"page size 1 (65536)", 16, QByteArray("\x00\x01", 2)},
            {"page size not a power of two", 16, QByteArray("\x10\x01", 2)},
            {"WAL mode without a -wal file", 18, QByteArray("\x02\x02", 2)},
            {"read version from the future", 19, QByteArray("\x09", 1)},
            {"all page space reserved", 20, QByteArray("\xff", 1)},
            {"page count far beyond the file", 28, QByteArray("\x7f\xff\xff\xff", 4)},
            {"first free page beyond the file", 32, QByteArray("\x00\x10\x00\x00", 4)},
            {"schema format 9", 44, QByteArray("\x00\x00\x00\x09", 4)},
            {"text encoding UTF-16le", 56, QByteArray("\x00\x00\x00\x02", 4)},
            {"text encoding 7", 56, QByteArray("\x00\x00\x00\x07", 4)},
            {"magic string broken", 0, QByteArray("SQLite format 4", 15)},
        };
        for (const Field& f : fields) {
            QByteArray bytes = m_base;
            bytes.replace(f.offset, f.bytes.size(), f.bytes);
            add(QStringLiteral("header"), QLatin1String(f.name), bytes);
        }
    }

    // Companion files copied along with the database: random ones, a real -wal file with
    // a message only it holds, and that -wal file cut short.
    void companions(std::mt19937& random)
    {
        // 8192 noise bytes are drawn from the shared generator, and the same noise serves as both
        // the -wal file and the -journal file.
        QByteArray noise(8192, '\0');
        for (char& c : noise)
            c = char(random() & 0xff);
        add(QStringLiteral("companions"), QStringLiteral("-wal of random bytes"), m_base, {}, noise);
        add(QStringLiteral("companions"), QStringLiteral("-journal of random bytes"), m_base, {}, {}, noise);
        QByteArray database, wal;
        // The next three variants need a real -wal file, so failing to make one stops the whole
        // run.
        if (!walCopy(&database, &wal))
            qFatal("cannot make a WAL copy of the fixture database");
        add(QStringLiteral("companions"), QStringLiteral("WAL database with its -wal file"), database, {}, wal);
        // Keeps half the file plus 7 bytes; for a 16,512-byte -wal file that is 8,263 bytes.
        add(QStringLiteral("companions"), QStringLiteral("WAL database with its -wal file cut short"), database, {},
            wal.left(wal.size() / 2 + 7));
        // The plain base database, which is not in WAL mode, paired with the -wal file that
        // belongs to the WAL copy.
        add(QStringLiteral("companions"), QStringLiteral("-wal file of a WAL database beside the plain one"), m_base,
            {}, wal);
    }

    int pageSize() const
    {
        // Reads the big-endian 16-bit value at offsets 16 and 17, where 1 stands for 65536; for
        // example, bytes 0x10 0x00 give 4096.
        const int size = (quint8(m_base.at(16)) << 8) | quint8(m_base.at(17));
        return size == 1 ? 65536 : size;
    }

    void truncations()
    {
        // The set drops duplicates. The first bytes, the cuts around offset 100 and the cut one
        // byte short of the end are tried on every database.
        std::set<qint64> offsets{0, 1, 15, 16, 50, 99, 100, 101, 200, 1000, m_base.size() - 1};
        const int page = pageSize();
        // With 4096-byte pages and an 8192-byte file, the only boundary is 4096, which adds 4095,
        // 4096, 4097 and 6144.
        for (qint64 boundary = page; boundary < m_base.size(); boundary += page)
            offsets.insert({boundary - 1, boundary, boundary + 1, boundary + page / 2});
        // Offsets at or past the end are skipped, such as 1000 on a small file or boundary +
        // page/2 on the last page; every other offset gives a prefix of exactly that length.
        for (qint64 at : offsets)
            if (at < m_base.size())
                add(QStringLiteral("truncated"), QStringLiteral("cut at %1 of %2").arg(at).arg(m_base.size()),
                    m_base.left(int(at)));
    }

    // Flips 1, 2, 4 or 8 bits: in the file header, in a page header, or anywhere.
    void bitFlips(int count, std::mt19937& random)
    {
        // pages counts only whole pages, so a page start picked below always lies inside the file.
        const int page = pageSize();
        const int pages = int(m_base.size() / page);
        for (int i = 0; i < count; ++i) {
            QByteArray bytes = m_base;
            // 1 << (0..3) gives 1, 2, 4 or 8 flips, all in the same copy, so drawing the same
            // offset and bit twice restores that bit.
            const int flips = 1 << (random() % 4);
            QStringList where;
            for (int f = 0; f < flips; ++f) {
                qint64 at = 0;
                switch (random() % 3) {
                case 0:
                    // Somewhere in the first 100 bytes.
                    at = random() % 100;
                    break;
                case 1: {
                    const qint64 start = qint64(random() % pages) * page;
                    // Targets the first 12 bytes at a page start, except on page 0, where the
                    // bytes after offset 100 are used instead.
                    at = (start == 0 ? 100 : start) + random() % 12;
                    break;
                }
                default:
                    at = random() % bytes.size();
                    break;
                }
                const int bit = int(random() % 8);
                bytes[int(at)] = char(quint8(bytes.at(int(at))) ^ (1u << bit));
                where << QStringLiteral("%1.%2").arg(at).arg(bit);
            }
            add(QStringLiteral("bit flips"), QStringLiteral("flipped ") + where.join(QLatin1Char(',')), bytes);
        }
    }

    // The base database changed by `sql`; false with *error when the statement failed.
    bool edited(const QString& family, const QString& name, const QString& sql, QString* error)
    {
        // edit.db is removed first, so each edit starts from an exact copy of the base and not
        // from the previous edit.
        const QString path = m_work + QStringLiteral("/edit.db");
        QFile::remove(path);
        // A scratch copy: no journal and no syncing to disk.
        if (!testsupport::writeFile(path, m_base)
            || !testsupport::execSql(path, QStringLiteral("pragma journal_mode=off; pragma synchronous=off; ") + sql,
                                     error)) {
            *error = name + QStringLiteral(": ") + *error;
            return false;
        }
        // The edited database is read back whole from the scratch file as the variant's bytes.
        add(family, name, readBytes(path));
        return true;
    }

    // The base database switched to WAL mode, with one more message kept only in the -wal
    // file (no checkpoint when the connection closes).
    bool walCopy(QByteArray* database, QByteArray* wal)
    {
        // Old -wal and -shm files from an earlier call are removed so they cannot mix with this
        // copy.
        const QString path = m_work + QStringLiteral("/wal.db");
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(path + QLatin1String(suffix));
        // Switches the copy to WAL mode through execSql, then opens a separate connection below
        // for the insert.
        if (!testsupport::writeFile(path, m_base)
            || !testsupport::execSql(path, QStringLiteral("pragma journal_mode=wal")))
            return false;
        sqlite3* db = nullptr;
        bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK;
        if (ok) {
            int on = 1;
            // Both settings keep the new row out of the database file: no checkpoint runs when the
            // connection closes, and the -wal file stays on disk afterwards.
            sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &on);
            // Adds one message for the account's friend with msgId 999999 and time 1400000000; it
            // exists only in the -wal file.
            ok = sqlite3_exec(db,
                              QStringLiteral("insert into tb_message(uin,time,type,flag,content,msgId) "
                                             "values(%1,1400000000,0,1,'only in the -wal file',999999)")
                                  .arg(QLatin1String(m_account.friendQQ))
                                  .toUtf8()
                                  .constData(),
                              nullptr, nullptr, nullptr)
                 == SQLITE_OK;
        }
        // Runs even when the open failed, so a connection is never left open.
        sqlite3_close(db);
        *database = readBytes(path);
        *wal = readBytes(path + QStringLiteral("-wal"));
        // Succeeds only when the insert ran and a non-empty -wal file was left. The database bytes
        // read back do not hold the new message.
        return ok && !wal->isEmpty();
    }

    const BaseAccount& account() const { return m_account; }
    const QByteArray& base() const { return m_base; }

private:
    BaseAccount m_account;
    // The untouched database bytes that every variant copies from.
    QByteArray m_base;
    // The scratch folder that holds edit.db and wal.db.
    QString m_work;
    std::vector<BrokenDatabase>& m_out;
};

// An SQL expression for `count` characters: `unit` repeated (the unit has one or three
// characters; hex(zeroblob(n)) is 2n zeros).
QString repeated(const QString& unit, int count)
{
    // Doubles single quotes so the unit can sit inside an SQL string literal.
    const QString literal = QString(unit).replace(QLatin1Char('\''), QStringLiteral("''"));
    // hex(zeroblob(n)) gives 2n zero characters. For count 100000, zeroblob(50000) gives 100000
    // zeros, and each one becomes the unit, so there are 100000 copies.
    if (unit.size() == 1)
        return QStringLiteral("replace(hex(zeroblob(%1)),'0','%2')").arg(count / 2).arg(literal);
    // Each "00" pair becomes one unit, giving count / size copies. "<&" with count 1048576 gives
    // 524288 copies, which is 1048576 characters. "/微笑" gives 349525 copies, which is 1048575
    // characters.
    return QStringLiteral("replace(hex(zeroblob(%1)),'00','%2')").arg(count / int(unit.size())).arg(literal);
}

// name becomes the start of the variant's label. sql may hold several statements separated by
// semicolons.
struct Edit {
    const char* name;
    QString sql;
};

// Schema damage: each table the queries use, and each column they name, taken away.
std::vector<Edit> schemaEdits(const BaseAccount& a, int generation)
{
    // Generation 2 names the group message table after the group code, e.g. "tb_TroopMsg_400001"
    // for account 10002, while generation 1 has the single table tb_TroopMsg.
    const QString groupTable = generation == 2 ? QStringLiteral("\"tb_TroopMsg_%1\"").arg(QLatin1String(a.groupCode))
                                               : QStringLiteral("tb_TroopMsg");
    std::vector<Edit> edits;
    auto dropTable = [&](const QString& table) {
        edits.push_back({"drop table", QStringLiteral("drop table %1").arg(table)});
    };
    dropTable(QStringLiteral("tb_message"));
    dropTable(QStringLiteral("tb_troop"));
    dropTable(groupTable);
    // Each edit runs on its own copy of the base, so removing all three tables together needs a
    // variant of its own.
    edits.push_back({"drop every table",
                     QStringLiteral("drop table tb_message; drop table tb_troop; drop table %1").arg(groupTable)});
    // Replaces the table with a view of the same name whose columns are none the queries name.
    edits.push_back({"tb_message a view of other columns",
                     QStringLiteral("drop table tb_message; create view tb_message as select 1 as a, 'x' as b")});
    // One variant per column, each dropping only that column.
    for (const char* column : {"uin", "time", "type", "flag", "content", "msgId"})
        edits.push_back(
            {"drop column", QStringLiteral("alter table tb_message drop column %1").arg(QLatin1String(column))});
    for (const char* column : {"GroupCode", "MsgTime", "sMsgType", "strMsg", "senduin", "nickName", "msgId"})
        edits.push_back(
            {"drop column", QStringLiteral("alter table %1 drop column %2").arg(groupTable, QLatin1String(column))});
    for (const char* column : {"GroupCode", "GroupName"})
        edits.push_back(
            {"drop column", QStringLiteral("alter table tb_troop drop column %1").arg(QLatin1String(column))});
    return edits;
}

// Wrong values: text where numbers belong, NULLs, extreme numbers, blobs, 1 MB messages and
// 100,000-character names.
std::vector<Edit> valueEdits(const BaseAccount& a, int generation)
{
    const QString groupTable = generation == 2 ? QStringLiteral("\"tb_TroopMsg_%1\"").arg(QLatin1String(a.groupCode))
                                               : QStringLiteral("tb_TroopMsg");
    // Picks the text message with the lowest rowid for the account's friend.
    const QString firstText = QStringLiteral("rowid=(select min(rowid) from tb_message where type=0 and uin=%1)")
                                  .arg(QLatin1String(a.friendQQ));
    // The friend number fills %1 here, and %2 stays for the message kind, filled later by
    // firstOfKind.arg(1), arg(3) or arg(12).
    const QString firstOfKind = QStringLiteral("rowid=(select min(rowid) from tb_message where type=%2 and uin=%1)")
                                    .arg(QLatin1String(a.friendQQ));
    // The value cycles by rowid; for example, rowid 5 gets '' and rowid 8 gets '<b>'.
    const QString mixedText = QStringLiteral(
        "case rowid%5 when 0 then '' when 1 then '12abc' when 2 then '../../x' when 3 then '<b>' else 'abc' end");
    // The value cycles through four extremes by rowid % 4.
    const QString extreme = QStringLiteral(
        "case rowid%4 when 0 then 9223372036854775807 when 1 then -9223372036854775808 when 2 then 1e308 else -1 end");
    std::vector<Edit> e;
    // Builds "update TABLE set ASSIGNMENT", adding " where CONDITION" only when a condition is
    // given.
    auto set = [&](const char* name, const QString& table, const QString& assignment,
                   const QString& where = QString()) {
        e.push_back(
            {name, QStringLiteral("update %1 set %2%3")
                       .arg(table, assignment, where.isEmpty() ? QString() : QStringLiteral(" where ") + where)});
    };
    const QString msg = QStringLiteral("tb_message");
    for (const char* column : {"time", "uin", "type", "flag", "msgId"}) {
        const QString c = QLatin1String(column);
        // Both values go in one arg call, so the rowid%5 inside mixedText is left as SQL.
        e.push_back({"text in a number column", QStringLiteral("update tb_message set %1=%2").arg(c, mixedText)});
        e.push_back(
            {"NULL in a number column", QStringLiteral("update tb_message set %1=NULL where rowid%3<2").arg(c)});
        e.push_back({"extreme numbers", QStringLiteral("update tb_message set %1=%2").arg(c, extreme)});
    }
    set("NULL times", msg, QStringLiteral("time=NULL"));
    set("uin far beyond 64 bits", msg, QStringLiteral("uin='99999999999999999999999'"), QStringLiteral("rowid%2=0"));
    set("type 1 as real, text as real", msg, QStringLiteral("type=type+0.0"));
    set("NULL contents", msg, QStringLiteral("content=NULL"), QStringLiteral("rowid%2=0"));
    set("contents as invalid UTF-8 blobs", msg, QStringLiteral("content=x'80ff00fe41c3'"));
    set("msgId as blob", msg, QStringLiteral("msgId=x'00ff'"));
    set("1 MB text message", msg, QStringLiteral("content=") + repeated(QStringLiteral("a"), 1 << 20), firstText);
    set("1 MB of '<' and '&'", msg, QStringLiteral("content=") + repeated(QStringLiteral("<&"), 1 << 20), firstText);
    set("1 MB of face names", msg, QStringLiteral("content=") + repeated(QStringLiteral("/微笑"), 1 << 20), firstText);
    set("1 MB of newlines and tabs", msg, QStringLiteral("content=") + repeated(QStringLiteral("\n\t"), 1 << 20),
        firstText);
    set("1 MB picture name", msg, QStringLiteral("content=") + repeated(QStringLiteral("p"), 1 << 20),
        firstOfKind.arg(1));
    set("1 MB picture name in <img>", msg,
        QStringLiteral("content='<img>'||") + repeated(QStringLiteral("p"), 1 << 20) + QStringLiteral("||'</img>'"),
        firstOfKind.arg(1));
    set("1 MB voice name", msg,
        QStringLiteral("content=") + repeated(QStringLiteral("v"), 1 << 20) + QStringLiteral("||'+3'"),
        firstOfKind.arg(3));
    set("1 MB video call", msg, QStringLiteral("content=") + repeated(QStringLiteral("c"), 1 << 20),
        firstOfKind.arg(12));

    // The group-number column in tb_troop is spelled differently for each generation.
    const QString codeColumn = generation == 2 ? QStringLiteral("groupcode") : QStringLiteral("GroupCode");
    for (const char* column : {"MsgTime", "sMsgType", "senduin", "GroupCode"}) {
        const QString c = QLatin1String(column);
        e.push_back(
            {"text in a group number column", QStringLiteral("update %1 set %2=%3").arg(groupTable, c, mixedText)});
        // arg(groupTable, c) fills %1 and %2 and leaves rowid%3 as SQL.
        e.push_back({"NULL in a group number column",
                     QStringLiteral("update %1 set %2=NULL where rowid%3<2").arg(groupTable, c)});
    }
    set("extreme group times", groupTable, QStringLiteral("MsgTime=") + extreme);
    set("group texts as blobs", groupTable, QStringLiteral("strMsg=x'80ff00fe', nickName=x'c3'"));
    set("1 MB group message", groupTable, QStringLiteral("strMsg=") + repeated(QStringLiteral("g"), 1 << 20),
        QStringLiteral("rowid=1"));
    set("100,000-character nick names", groupTable,
        QStringLiteral("nickName=") + repeated(QStringLiteral("昵"), 100000));
    set("100,000-digit sender", groupTable, QStringLiteral("senduin=") + repeated(QStringLiteral("9"), 100000),
        QStringLiteral("rowid%2=0"));
    set("100,000-character group name", QStringLiteral("tb_troop"),
        QStringLiteral("GroupName=") + repeated(QStringLiteral("群"), 100000));
    set("100,000-character group name of markup", QStringLiteral("tb_troop"),
        QStringLiteral("GroupName=") + repeated(QStringLiteral("<'"), 100000));
    set("NULL group names", QStringLiteral("tb_troop"), QStringLiteral("GroupName=NULL"));
    set("group numbers as text", QStringLiteral("tb_troop"), codeColumn + QStringLiteral("=") + mixedText);
    set("group number that reads as SQL", QStringLiteral("tb_troop"),
        codeColumn + QStringLiteral("=") + QLatin1String(a.groupCode) + QStringLiteral("||' or 1=1'"));
    set("group numbers beyond 64 bits", QStringLiteral("tb_troop"),
        codeColumn + QStringLiteral("='99999999999999999999999'"));
    set("negative and zero group numbers", QStringLiteral("tb_troop"),
        codeColumn + QStringLiteral("=case rowid%2 when 0 then -5 else 0 end"));
    return e;
}

// Friend property lists with a 100,000-character name, a 100,000-character number entry,
// and two that are no property list at all.
std::vector<std::pair<QString, QByteArray>> friendListVariants(int generation)
{
    // Rebuilds the fixture description and takes account one or two, so each variant differs from
    // the fixture's list only in the first friend's entry.
    const DataFolder data = baseDescription();
    Account account = data.accounts[generation == 2 ? 1 : 0];
    std::vector<std::pair<QString, QByteArray>> lists;
    Account longName = account;
    longName.friends[0].name = QString(100000, QChar(0x540D));  // 名
    lists.emplace_back(QStringLiteral("100,000-character friend name"),
                       friendListBytes(longName, FriendListForm::XmlPlist));
    // 50,000 '<' characters followed by 50,000 '&' characters.
    longName.friends[0].name = QString(50000, QLatin1Char('<')) + QString(50000, QLatin1Char('&'));
    lists.emplace_back(QStringLiteral("100,000-character friend name of markup"),
                       friendListBytes(longName, FriendListForm::XmlPlist));
    Account longNumber = account;
    longNumber.friends[0].listedAs = QString(100000, QLatin1Char('2'));
    lists.emplace_back(QStringLiteral("100,000-character number in the friend list"),
                       friendListBytes(longNumber, FriendListForm::XmlPlist));
    const QByteArray xml = friendListBytes(account, FriendListForm::XmlPlist);
    // Keeps only the first half of the XML bytes.
    lists.emplace_back(QStringLiteral("friend list cut in half"), xml.left(xml.size() / 2));
    lists.emplace_back(QStringLiteral("friend list of random bytes"), QByteArray(4096, '\xA7'));
    return lists;
}

bool copyTree(const QString& from, const QString& to)
{
    // Walks every entry under from, including hidden ones and those in subfolders.
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    // Stops at the first failure, leaving a partial copy behind.
    if (!QDir().mkpath(to))
        return false;
    while (it.hasNext()) {
        const QString source = it.next();
        // The path relative to from keeps the subfolder layout in to.
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        if (it.fileInfo().isDir()) {
            if (!QDir().mkpath(target))
                return false;
        } else if (!QFile::copy(source, target)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool writeBaseDataFolder(const QString& folder, QString* error)
{
    return writeDataFolder(baseDescription(), folder, error);
}

std::vector<BrokenDatabase> brokenDatabases(const QString& baseFolder, const QString& work)
{
    std::vector<BrokenDatabase> out;
    // One fixed seed for both accounts, so generation 2's draws continue from where generation 1's
    // ended.
    std::mt19937 random(20261213u);
    QString error;
    for (int generation = 1; generation <= 2; ++generation) {
        const BaseAccount& account = generation == 1 ? kGen1 : kGen2;
        const QByteArray base = readBytes(databasePath(baseFolder, account));
        // If either base database is missing or shorter than 100 bytes, the list is empty, and
        // variants already gathered for generation 1 are dropped too.
        if (base.size() < 100)
            return {};
        Deriver d(account, base, work, out);
        // This order sets which numbers each step draws from random, so reordering these calls
        // changes every later bit-flip and noise variant.
        d.truncations();
        d.bitFlips(generation == 1 ? 70 : 40, random);
        d.headerFields();
        d.companions(random);
        // Schema variants carry their full SQL in the name. Any statement that fails against the
        // fixture ends the run.
        for (const Edit& edit : schemaEdits(account, generation))
            if (!d.edited(QStringLiteral("schema"), QLatin1String(edit.name) + QStringLiteral(": ") + edit.sql,
                          edit.sql, &error))
                qFatal("%s", qPrintable(error));
        for (const Edit& edit : valueEdits(account, generation)) {
            // Names show at most the first 120 characters of the statement, followed by an
            // ellipsis.
            const QString shown = edit.sql.size() > 120 ? edit.sql.left(120) + QStringLiteral("…") : edit.sql;
            if (!d.edited(QStringLiteral("values"), QLatin1String(edit.name) + QStringLiteral(": ") + shown, edit.sql,
                          &error))
                qFatal("%s", qPrintable(error));
        }
        // Friend-list variants keep the base database unchanged and replace only the property
        // list.
        for (const auto& [name, list] : friendListVariants(generation))
            d.add(QStringLiteral("values"), name, base, list);
    }
    return out;
}

bool layOut(const BrokenDatabase& broken, const QString& baseFolder, const QString& folder, QString* error)
{
    // The base folder is copied only when folder does not exist yet. Later variants reuse it and
    // overwrite just this account's files.
    if (!QFileInfo(folder).isDir() && !copyTree(baseFolder, folder)) {
        *error = QStringLiteral("cannot copy the base data folder to ") + folder;
        return false;
    }
    const QString uin = QString::fromLatin1(broken.account.uin);
    const QString accountFolder = folder + QStringLiteral("/contents/") + uin + QLatin1Char('/');
    // Removes leftovers from an earlier variant along with the contact cache files, so only the
    // files this variant carries sit beside QQ.db.
    for (const char* name : {"VeskQQList.xml", "QQFriendList.xms", "QQ.db-journal", "QQ.db-wal", "QQ.db-shm"})
        QFile::remove(accountFolder + QLatin1String(name));
    // An empty friendList means the fixture's own property list, read back from the base folder.
    const QByteArray friendList =
        broken.friendList.isEmpty()
            ? readBytes(baseFolder + QStringLiteral("/contents/") + uin + QStringLiteral("/QQFriendList.plist"))
            : broken.friendList;
    // The -wal and -journal files are written only when the variant has them; since they were
    // removed above, a variant without them leaves none.
    if (!testsupport::writeFile(accountFolder + QStringLiteral("QQ.db"), broken.database)
        || !testsupport::writeFile(accountFolder + QStringLiteral("QQFriendList.plist"), friendList)
        || (!broken.wal.isEmpty() && !testsupport::writeFile(accountFolder + QStringLiteral("QQ.db-wal"), broken.wal))
        || (!broken.journal.isEmpty()
            && !testsupport::writeFile(accountFolder + QStringLiteral("QQ.db-journal"), broken.journal))) {
        *error = QStringLiteral("cannot write into ") + accountFolder;
        return false;
    }
    return true;
}

}  // namespace robustness
