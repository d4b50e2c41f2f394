/*
 * Parses command arguments and writes tab-separated UTF-8 rows, either one at a time or through
 * TsvWriter's buffer. It reports failures on stderr and opens an account for a command only after
 * checking it against the folder's account list.
 */
#include "CliSupport.h"

#include "core/Settings.h"
#include "platform/EngineError.h"
#include "store/Account.h"
#include "store/NtBoundary.h"

namespace cli {

bool parseArgs(const QStringList& args, const CliSpec& spec, CliArgs* parsed, QString* error)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a.startsWith(QStringLiteral("--"))) {
            if (spec.flagOptions.contains(a)) {
                parsed->flags.insert(a);
            } else if (spec.valueOptions.contains(a) || spec.listOptions.contains(a)) {
                if (i + 1 >= args.size()) {
                    *error = QStringLiteral("option %1 needs a value").arg(a);
                    return false;
                }
                const QString value = args[++i];
                // A repeated list option grows its value with commas: a then b gives 'a,b'. A
                // repeated plain value option keeps its last value.
                if (spec.listOptions.contains(a) && parsed->values.contains(a))
                    parsed->values[a] += QLatin1Char(',') + value;
                else
                    parsed->values.insert(a, value);
            } else {
                *error = QStringLiteral("unknown option %1").arg(a);
                return false;
            }
        } else {
            parsed->positional << a;
        }
    }
    // A negative count -n accepts up to n plain arguments.
    const bool fits = spec.positionalCount < 0 ? parsed->positional.size() <= -spec.positionalCount
                                               : parsed->positional.size() == spec.positionalCount;
    // With positionalCount -2, zero, one or two plain arguments pass; with 2, exactly two must be
    // given.
    if (!fits) {
        *error =
            QStringLiteral("expected %1 arguments, got %2").arg(spec.positionalCount).arg(parsed->positional.size());
        return false;
    }
    return true;
}

QString escapeField(const QString& field)
{
    QString out;
    out.reserve(field.size());
    for (const QChar c : field) {
        // Backslash is escaped too, so a field holding a literal backslash followed by t stays
        // distinct from an escaped tab.
        if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else
            out += c;
    }
    return out;
}

void writeRow(const QStringList& fields, std::FILE* out)
{
    QString line;
    for (int i = 0; i < fields.size(); ++i) {
        if (i)
            line += QLatin1Char('\t');
        line += escapeField(fields[i]);
    }
    line += QLatin1Char('\n');
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), out);
}

void TsvWriter::field(std::string_view utf8)
{
    if (!m_first)
        m_buffer += '\t';
    m_first = false;
    std::size_t copied = 0;
    // Bytes are scanned one by one. Tab, newline and backslash are ASCII and never occur inside a
    // UTF-8 multibyte sequence, so escaping never splits a character. The runs between them are
    // appended in one piece.
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c != '\t' && c != '\n' && c != '\\')
            continue;
        m_buffer.append(utf8.data() + copied, i - copied);
        m_buffer += '\\';
        m_buffer += c == '\t' ? 't' : c == '\n' ? 'n' : '\\';
        copied = i + 1;
    }
    m_buffer.append(utf8.data() + copied, utf8.size() - copied);
}

void TsvWriter::flush()
{
    if (!m_buffer.empty())
        std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_out);
    m_buffer.clear();
}

int fail(const QString& message)
{
    const QByteArray bytes = message.toUtf8() + '\n';
    // stdout is flushed first so rows already printed come out before the failure message.
    std::fflush(stdout);
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    return 1;
}

QString engineMessage(const QString& engineText) { return platform::engineErrorPrefix() + engineText; }

bool openAccountForCli(store::RecordStore& store, const QString& dataFolder, const QString& qq, QString* message)
{
    // Only an account the account box would list can be read; this also keeps the number
    // from naming any other folder.
    if (!store::accountList(dataFolder).contains(qq)) {
        *message = store::wrongFolderMessage();
        return false;
    }
    QString error;
    // The friend-list key from settings is set on the store before opening, so the open uses it.
    store.friendListKey = core::friendListKey(core::settings());
    const store::OpenResult opened = store::openAccount(store, dataFolder, qq, &error);
    if (opened != store::OpenResult::Ok) {
        *message = store::openFailureMessage(opened, error);
        return false;
    }
    // The old database of a QQ 9 copy opens, but lacks the recent chats: said on stderr.
    if (store::ntEraDataFolder(dataFolder))
        std::fprintf(stderr, "%s\n", store::ntEraWarning().toUtf8().constData());
    return true;
}

}  // namespace cli
