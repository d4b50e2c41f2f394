/*
 * Writes a conversation as a text or JSON file through StreamFile. StreamFile gathers bytes in a
 * buffer, writes them out once 65536 bytes have built up, and commits the save at the end. Each
 * writer builds its head in its constructor and takes messages through add() in order. The JSON
 * writer closes its message array in commit(). Times become ISO 8601 local times, using a
 * per-thread cached zone offset and integer date arithmetic. Texts are escaped either for one-line
 * text output or for JSON strings.
 */
#include "export/PlainExport.h"

#include "platform/SaveFile.h"

#include <QDateTime>

#include <cstdio>
#include <limits>

namespace exporting {
namespace {

constexpr int kFlushAt = 1 << 16;

// Offset of local time from UTC at `t`; looked up once per hour of the records, since
// offsets change only on the hour or half hour.
int localOffsetAt(qint64 t)
{
    // Each thread caches one half-hour bucket and its offset. The starting value matches no real
    // bucket, so the first call always looks the offset up.
    static thread_local qint64 cachedBucket = std::numeric_limits<qint64>::min();
    static thread_local int cachedOffset = 0;
    // Floor division keeps negative times in the right bucket: t = -1 gives (-1 - 1799) / 1800 =
    // -1, not 0. The offset is read at the bucket's start.
    const qint64 bucket = t >= 0 ? t / 1800 : (t - 1799) / 1800;
    if (bucket != cachedBucket) {
        cachedOffset = QDateTime::fromSecsSinceEpoch(bucket * 1800).offsetFromUtc();
        cachedBucket = bucket;
    }
    return cachedOffset;
}

// Civil date of a day count from 1970-01-01 (proleptic Gregorian).
void civilFromDays(qint64 z, int* y, unsigned* m, unsigned* d)
{
    // Shifts the epoch so that years start in March and the leap day falls last in each year; an
    // era is a 400-year cycle of 146097 days. Traced for day 0: era 4, day of era 135080, year of
    // era 369, day of year 306, mp 10, which gives 1970-01-01.
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = int(yoe + era * 400 + (*m <= 2));
}

// A backslash is doubled first, so "\\n" (a backslash, then n) never reads as a line break.
QByteArray plainLineText(QString text)
{
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // The CRLF pair is replaced before lone CR and LF, so it becomes one \n and not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    text.replace(QLatin1Char('\r'), QStringLiteral("\\n"));
    return text.toUtf8();
}

QByteArray jsonNumberOrNull(bool present, qint64 n) { return present ? QByteArray::number(n) : QByteArray("null"); }

}  // namespace

QString isoLocalTime(qint64 t)
{
    const int offset = localOffsetAt(t);
    const qint64 local = t + offset;
    // Floor division again. With offset 0, t = -1 gives day -1 and 86399 seconds, so
    // 1969-12-31T23:59:59+00:00. At UTC+8, t = 0 gives 1970-01-01T08:00:00+08:00.
    const qint64 days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    const qint64 secs = local - days * 86400;
    int y;
    unsigned m, d;
    civilFromDays(days, &y, &m, &d);
    // The sign is printed on its own and the magnitude is split into hours and minutes: -19800
    // gives -05:30.
    const int off = offset < 0 ? -offset : offset;
    char out[40];
    std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02d:%02d:%02d%c%02d:%02d", y, m, d, int(secs / 3600),
                  int(secs / 60 % 60), int(secs % 60), offset < 0 ? '-' : '+', off / 3600, off / 60 % 60);
    return QString::fromLatin1(out);
}

QByteArray jsonString(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
                out += hex;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

QString plainMessageText(const MessageFields& m)
{
    if (m.type == 1 || m.type == 3) {
        const QString kind = m.type == 1 ? QStringLiteral("[图片]") : QStringLiteral("[语音]");
        // An address that is empty, never resolved or ending in ".zh" is left out, giving the
        // bracketed kind alone.
        const bool address = m.mediaDone && !m.media.isEmpty() && !m.media.endsWith(QStringLiteral(".zh"));
        return address ? kind + QLatin1Char(' ') + m.media : kind;
    }
    // A short video or file copied beside the export: its text, then where the copy lies.
    if ((m.type == 181 || m.type == 4) && m.mediaDone && !m.media.isEmpty())
        return m.mes0 + QLatin1Char(' ') + m.media;
    return m.mes0;
}

StreamFile::StreamFile(const QString& path) : m_file(path) {}

bool StreamFile::open(QString* error)
{
    // On failure, error (which may be null here) gets the file name and the reason, separated by a
    // carriage return.
    if (m_file.open(QIODevice::WriteOnly))
        return true;
    if (error)
        *error = QStringLiteral("无法保存文件：") + m_file.fileName() + QStringLiteral("\r") + m_file.errorString();
    return false;
}

void StreamFile::append(const QByteArray& bytes)
{
    m_buffer += bytes;
    if (m_buffer.size() >= kFlushAt)
        flushBuffer();
}

void StreamFile::flushBuffer()
{
    // A short write calls QSaveFile's cancelWriting, so the later commit fails and the target
    // stays as it was. The buffer is dropped either way.
    if (!m_buffer.isEmpty() && m_file.write(m_buffer) != m_buffer.size())
        m_file.cancelWriting();
    m_buffer.clear();
}

bool StreamFile::commit(QString* error)
{
    // The tail of the buffer is flushed first, so a failed last write is caught by the commit.
    flushBuffer();
    if (platform::commitSaveFile(m_file))
        return true;
    *error = QStringLiteral("无法保存文件：") + m_file.fileName() + QStringLiteral("\r") + m_file.errorString();
    return false;
}

TextConversationWriter::TextConversationWriter(const QString& path, const ConversationIdentity& who,
                                               const DateRange& range, int count)
    : m_file(path),
      m_friendName(who.name)
{
    // The name is written like a message's text: a line break in it must not add a head line.
    QByteArray head = (who.group ? QStringLiteral("群：") : QStringLiteral("好友：")).toUtf8() + plainLineText(who.name)
                      + '(' + who.number.toUtf8() + ")\n";
    head += (QStringLiteral("范围：") + (range.whole() ? QStringLiteral("全部记录") : range.label())
             + QStringLiteral("\n共 ") + QString::number(count) + QStringLiteral(" 条\n\n"))
                .toUtf8();
    // The UTF-8 byte order mark leads the head. These bytes wait in the buffer until a flush.
    m_file.append(QByteArray("\xEF\xBB\xBF") + head);
}

void TextConversationWriter::add(const MessageFields& m)
{
    // Only friend rows use the direction label. The sender goes through plainLineText, so a line
    // break in a name cannot start a new line.
    QString sender;
    if (m.group)
        sender = groupSender(m);
    else
        sender = m.flag0.trimmed() == QStringLiteral("我") ? QStringLiteral("我") : m_friendName;
    m_file.append(m.time0.toUtf8() + "  " + plainLineText(sender) + ": " + plainLineText(plainMessageText(m)) + '\n');
}

JsonConversationWriter::JsonConversationWriter(const QString& path, const ConversationIdentity& who,
                                               const DateRange& range, int count)
    : m_file(path)
{
    // The head is only built here. open() appends it once the file is open.
    m_head = "{\n  \"conversation\": {\"kind\": "
             + jsonString(who.group ? QStringLiteral("group") : QStringLiteral("friend"))
             + ", \"number\": " + jsonString(who.number) + ", \"name\": " + jsonString(who.name)
             + ", \"account\": " + jsonString(who.account) + "},\n  \"range\": ";
    if (range.whole())
        m_head += "null";
    else
        m_head +=
            "{\"from\": " + (range.from.isValid() ? jsonString(range.from.toString(Qt::ISODate)) : QByteArray("null"))
            + ", \"to\": " + (range.to.isValid() ? jsonString(range.to.toString(Qt::ISODate)) : QByteArray("null"))
            + "}";
    m_head += ",\n  \"count\": " + QByteArray::number(count) + ",\n  \"messages\": [";
}

bool JsonConversationWriter::open(QString* error)
{
    if (!m_file.open(error))
        return false;
    m_file.append(m_head);
    return true;
}

void JsonConversationWriter::add(const MessageFields& m)
{
    // m_first puts a comma before every object except the first, and tells commit how to close the
    // array.
    QByteArray o = m_first ? "\n    {" : ",\n    {";
    m_first = false;
    o += m.hasTime ? "\"time\": " + jsonString(isoLocalTime(m.time)) + ", \"timestamp\": " + QByteArray::number(m.time)
                   : QByteArray("\"time\": null, \"timestamp\": null");
    if (m.group) {
        o += ", \"sender\": {\"number\": " + jsonString(m.senderQQ) + ", \"nickname\": " + jsonString(m.nickName) + "}";
    } else {
        // Flag 0 means sent and flag 1 means received. The default -1 or any other value gives a
        // null direction, and a negative flag is written as null.
        const char* direction = m.flag == 0 ? "\"sent\"" : m.flag == 1 ? "\"received\"" : "null";
        o += ", \"direction\": ";
        o += direction;
        o += ", \"flag\": " + jsonNumberOrNull(m.flag >= 0, m.flag);
    }
    o += ", \"kind\": " + QByteArray::number(m.type)
         + ", \"kindLabel\": " + (m.type0.isEmpty() ? QByteArray("null") : jsonString(m.type0));
    o += ", \"content\": " + jsonString(m.content) + ", \"text\": " + jsonString(m.mes0);
    // Uses the same address test as plainMessageText, so both formats leave out the same
    // addresses.
    const bool address = m.mediaDone && !m.media.isEmpty() && !m.media.endsWith(QStringLiteral(".zh"));
    o += ", \"media\": " + (address ? jsonString(m.media) : QByteArray("null")) + "}";
    m_file.append(o);
}

bool JsonConversationWriter::commit(QString* error)
{
    // With no messages the array closes at once, giving "messages": [] on the head's last line.
    m_file.append(m_first ? "]\n}\n" : "\n  ]\n}\n");
    return m_file.commit(error);
}

}  // namespace exporting
