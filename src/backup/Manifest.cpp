/*
 * Reads the file records of a backup manifest into BackupFile lists, either from a SQLite
 * Manifest.db on disk or from a Manifest.mbdb buffer. readManifestDb queries the Files table,
 * filtering by domain through bound parameters when a list is given. For each file record it
 * decodes the archived property-list blob with parseFileBlob and resolve. readManifestMbdb walks
 * the buffer record by record with MbdbReader, which keeps the read offset and a failure flag, and
 * derives each fileID with backupFileId. Both readers clear the output first and stop at the first
 * unreadable record, leaving the records appended before it in *files.
 */
#include "backup/Manifest.h"

#include <QCryptographicHash>
#include <QFile>
#include <QUrl>
#include <QtEndian>

#include <plist/plist.h>
#include <sqlite3.h>

#include <memory>

namespace backup {
namespace {

using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, void (*)(plist_t)>;

// Null nodes and nodes of any other type read as 0, so a missing or differently typed key gives
// zero instead of failing the record.
quint64 uintOf(plist_t node)
{
    if (!node)
        return 0;
    uint64_t value = 0;
    if (plist_get_node_type(node) == PLIST_UINT)
        plist_get_uint_val(node, &value);
    return value;
}

// The object a UID points at in an NSKeyedArchiver's $objects.
plist_t resolve(plist_t objects, plist_t node)
{
    // A node that is not a UID is returned unchanged, so values stored inline work the same as
    // references into $objects.
    if (!node || plist_get_node_type(node) != PLIST_UID)
        return node;
    uint64_t index = 0;
    plist_get_uid_val(node, &index);
    // A UID past the end of $objects gives nullptr, which callers treat as a missing value; for
    // example, UID 3 with three objects is out of range.
    return index < plist_array_get_size(objects) ? plist_array_get_item(objects, uint32_t(index)) : nullptr;
}

// Size, time, protection class and key from a record's NSKeyedArchiver property list.
bool parseFileBlob(const QByteArray& blob, BackupFile* file)
{
    // raw starts null, so a blob that does not parse is caught by the check below.
    plist_t raw = nullptr;
    plist_from_bin(blob.constData(), uint32_t(blob.size()), &raw);
    // root owns the whole tree and every node read below is borrowed from it, so the key bytes are
    // copied into a QByteArray before the tree is freed.
    PlistPtr root(raw, plist_free);
    if (!raw || plist_get_node_type(raw) != PLIST_DICT)
        return false;
    plist_t objects = plist_dict_get_item(raw, "$objects");
    plist_t top = plist_dict_get_item(raw, "$top");
    if (!objects || plist_get_node_type(objects) != PLIST_ARRAY || !top || plist_get_node_type(top) != PLIST_DICT)
        return false;
    // $top's root entry is normally a UID into $objects, so it is resolved before use.
    plist_t record = resolve(objects, plist_dict_get_item(top, "root"));
    if (!record || plist_get_node_type(record) != PLIST_DICT)
        return false;
    // Only the structure is required: a missing Size, LastModified or ProtectionClass reads as 0
    // and the record still counts as parsed.
    file->size = qint64(uintOf(plist_dict_get_item(record, "Size")));
    file->modified = qint64(uintOf(plist_dict_get_item(record, "LastModified")));
    file->protectionClass = int(uintOf(plist_dict_get_item(record, "ProtectionClass")));
    // The key may be a dictionary holding its bytes under NS.data, or a data node itself; both
    // forms end up in the data check below.
    plist_t key = resolve(objects, plist_dict_get_item(record, "EncryptionKey"));
    if (key && plist_get_node_type(key) == PLIST_DICT)
        key = plist_dict_get_item(key, "NS.data");
    // When no data node is found, encryptionKey stays empty.
    if (key && plist_get_node_type(key) == PLIST_DATA) {
        char* data = nullptr;
        uint64_t length = 0;
        plist_get_data_val(key, &data, &length);
        file->encryptionKey = QByteArray(data, int(length));
        free(data);
    }
    return true;
}

// Passes the byte count so the text need not be NUL-terminated; a NULL column gives an empty
// string.
QString sqliteText(sqlite3_stmt* statement, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

// Accepts exactly 40 digits of lowercase hex, so uppercase IDs must be lowered before the check.
bool isFileId(const QString& id)
{
    if (id.size() != 40)
        return false;
    for (const QChar c : id)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

// Reader of the big-endian fields of Manifest.mbdb.
class MbdbReader {
public:
    // Holds a reference to data, so the buffer must outlive the reader.
    explicit MbdbReader(const QByteArray& data) : FData(data) {}
    bool atEnd() const { return FAt >= FData.size(); }
    bool ok() const { return FOk; }
    template <typename T> T number()
    {
        // A short read sets FOk and returns zero. FOk never becomes true again, so one check after
        // a whole record catches a failure anywhere in it.
        if (FData.size() - FAt < int(sizeof(T))) {
            FOk = false;
            return T();
        }
        const T value = qFromBigEndian<T>(FData.constData() + FAt);
        FAt += int(sizeof(T));
        return value;
    }
    // A string with a 16-bit length; 0xFFFF stands for none.
    QByteArray string()
    {
        const quint16 length = number<quint16>();
        // 0xFFFF gives an empty array, the same as a zero length.
        if (!FOk || length == 0xFFFF)
            return QByteArray();
        if (FData.size() - FAt < length) {
            FOk = false;
            return QByteArray();
        }
        const QByteArray value = FData.mid(FAt, length);
        FAt += length;
        return value;
    }

private:
    const QByteArray& FData;
    // Reading starts past the 6-byte header that readManifestMbdb checks.
    int FAt = 6;
    bool FOk = true;
};

}  // namespace

// For example, domain "HomeDomain" and path "Library/a" hash "HomeDomain-Library/a"; toHex gives
// lowercase digits, which isFileId accepts.
QString backupFileId(const QString& domain, const QString& relativePath)
{
    return QString::fromLatin1(
        QCryptographicHash::hash((domain + QLatin1Char('-') + relativePath).toUtf8(), QCryptographicHash::Sha1)
            .toHex());
}

bool readManifestDb(const QString& path, bool immutable, const QStringList& domains, QVector<BackupFile>* files,
                    QString* error)
{
    files->clear();
    sqlite3* db = nullptr;
    int rc = SQLITE_OK;
    // The URI form with immutable=1 opens the file read-only and writes nothing beside it; the
    // plain read-write open lets SQLite take in a -wal file.
    if (immutable) {
        // fromLocalFile percent-encodes characters such as spaces or '?' so they cannot mix with
        // the query string appended after the path.
        const QString uri =
            QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=ro&immutable=1");
        rc = sqlite3_open_v2(uri.toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    } else {
        rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    }
    // The guard is built before the rc check because sqlite3_open_v2 can hand back a handle even
    // on failure; that handle also supplies the error message.
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(db, sqlite3_close);
    if (rc != SQLITE_OK) {
        *error = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        return false;
    }
    QString sql = QStringLiteral("SELECT fileID, domain, relativePath, flags, file FROM Files");
    // One placeholder per domain: two domains give " WHERE domain IN (?,?)".
    if (!domains.isEmpty()) {
        QStringList marks;
        for (int i = 0; i < domains.size(); ++i)
            marks << QStringLiteral("?");
        sql += QStringLiteral(" WHERE domain IN (%1)").arg(marks.join(QLatin1Char(',')));
    }
    sql += QStringLiteral(" ORDER BY domain, relativePath");
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statementGuard(statement, sqlite3_finalize);
    // bound keeps each UTF-8 buffer alive while it is bound; SQLITE_TRANSIENT makes SQLite take
    // its own copy.
    std::vector<QByteArray> bound;
    for (int i = 0; i < domains.size(); ++i) {
        bound.push_back(domains[i].toUtf8());
        sqlite3_bind_text(statement, i + 1, bound.back().constData(), bound.back().size(), SQLITE_TRANSIENT);
    }
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        BackupFile file;
        // IDs are lowered so that isFileId and later path building see one form.
        file.fileID = sqliteText(statement, 0).toLower();
        file.domain = sqliteText(statement, 1);
        file.relativePath = sqliteText(statement, 2);
        file.kind = sqlite3_column_int(statement, 3);
        const QByteArray blob(static_cast<const char*>(sqlite3_column_blob(statement, 4)),
                              sqlite3_column_bytes(statement, 4));
        // The file ID names the stored file: only a SHA-1 in hex may become part of a path.
        if (!isFileId(file.fileID) || (file.kind == BackupFile::File && !parseFileBlob(blob, &file))) {
            *error = QStringLiteral("记录 %1 无法读取").arg(file.relativePath);
            return false;
        }
        files->append(file);
    }
    // The loop ends on any result other than a row, so anything but SQLITE_DONE is a step error.
    if (rc != SQLITE_DONE) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    return true;
}

// The buffer must begin with "mbdb\x05\x00"; records follow back to back until the end.
bool readManifestMbdb(const QByteArray& data, const QStringList& domains, QVector<BackupFile>* files, QString* error)
{
    files->clear();
    if (!data.startsWith(QByteArray("mbdb\x05\x00", 6))) {
        *error = QStringLiteral("Manifest.mbdb 的文件头不对");
        return false;
    }
    MbdbReader in(data);
    // Every record is read in full before it is filtered, because the next record starts only
    // after this one ends.
    while (!in.atEnd()) {
        BackupFile file;
        file.domain = QString::fromUtf8(in.string());
        file.relativePath = QString::fromUtf8(in.string());
        in.string();  // link target
        in.string();  // data hash
        file.encryptionKey = in.string();
        // The top four bits of mode carry the file type used by the switch below.
        const quint16 mode = in.number<quint16>();
        in.number<quint64>();  // inode
        in.number<quint32>();  // user
        in.number<quint32>();  // group
        file.modified = in.number<quint32>();
        in.number<quint32>();  // last access
        in.number<quint32>();  // created
        file.size = qint64(in.number<quint64>());
        file.protectionClass = in.number<quint8>();
        const quint8 properties = in.number<quint8>();
        // A truncated property list ends the loop early, and the ok check that follows reports it.
        for (int i = 0; i < properties && in.ok(); ++i) {
            in.string();
            in.string();
        }
        if (!in.ok()) {
            *error = QStringLiteral("Manifest.mbdb 在第 %1 条记录处被截断").arg(files->size() + 1);
            return false;
        }
        // These are the POSIX type bits: 0x4000 is a directory and 0xA000 a symbolic link. Every
        // other type counts as a file.
        switch (mode & 0xF000) {
        case 0x4000:
            file.kind = BackupFile::Folder;
            break;
        case 0xA000:
            file.kind = BackupFile::Link;
            break;
        default:
            file.kind = BackupFile::File;
            break;
        }
        // Derived from domain and path, so it has the same form as the IDs read from Manifest.db.
        file.fileID = backupFileId(file.domain, file.relativePath);
        if (domains.isEmpty() || domains.contains(file.domain))
            files->append(file);
    }
    return true;
}

// An empty domains list gives false here, while the readers treat an empty list as all domains.
bool manifestHasDomain(const QVector<BackupFile>& files, const QStringList& domains)
{
    for (const BackupFile& file : files)
        if (domains.contains(file.domain))
            return true;
    return false;
}

}  // namespace backup
