#pragma once
// What every chatvane-cli command shares: its parsed arguments, tab-separated output,
// failures reported on stderr, and opening an account the way the read button does.
#include "store/RecordStore.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <string>
#include <string_view>

namespace cli {

// The arguments after the command name.
struct CliArgs {
    QStringList positional;
    QMap<QString, QString> values;  // --name VALUE
    QSet<QString> flags;            // --name
    QString value(const QString& name) const { return values.value(name); }
    bool has(const QString& name) const { return values.contains(name) || flags.contains(name); }
};

// What a command accepts besides the common --settings FILE.
struct CliSpec {
    int positionalCount = 0;       // -n: up to n
    QStringList valueOptions;      // names with a value, e.g. "--friend"
    QStringList flagOptions;       // names without, e.g. "--desc"
    QStringList listOptions = {};  // value options that may repeat; values joined by ","
};

// Splits `args` by `spec`; false with a message in *error on an unknown option, a missing
// value or a wrong number of plain arguments.
bool parseArgs(const QStringList& args, const CliSpec& spec, CliArgs* parsed, QString* error);

// Writes one table row: fields joined by tabs, tab, newline and backslash inside a field
// written as \t, \n and \\, the row ended by a newline. Output is UTF-8.
void writeRow(const QStringList& fields, std::FILE* out = stdout);
QString escapeField(const QString& field);

// The same table output through one large buffer, fields taken as UTF-8 bytes and escaped
// as writeRow escapes them, for commands that print many rows. What is still buffered when
// the command fails is dropped (discard()), so a failure early on prints no rows.
class TsvWriter {
public:
    explicit TsvWriter(std::FILE* out = stdout) : m_out(out) { m_buffer.reserve(kFlushAt + 4096); }
    ~TsvWriter() { flush(); }
    TsvWriter(const TsvWriter&) = delete;
    TsvWriter& operator=(const TsvWriter&) = delete;

    void field(std::string_view utf8);
    void endRow()
    {
        m_buffer += '\n';
        m_first = true;
        if (m_buffer.size() >= kFlushAt)
            flush();
    }
    void flush();
    void discard() { m_buffer.clear(); }

private:
    static constexpr std::size_t kFlushAt = 1 << 18;
    std::FILE* m_out;
    std::string m_buffer;
    bool m_first = true;
};

// Writes `message` to stderr and returns the failure exit code 1.
int fail(const QString& message);

// Opens account `qq` of `dataFolder` on the store's connection, as the read button does.
// On failure *message holds the system's message: "请选择正确的QQ文件夹" when `qq` is not
// an account of the folder, the missing-database warning, or the engine's error.
bool openAccountForCli(store::RecordStore& store, const QString& dataFolder, const QString& qq, QString* message);

// "以下为错误信息，您可以发给作者\r" followed by the engine's text.
QString engineMessage(const QString& engineText);

}  // namespace cli
