// chatvane-cli: the viewer's core operations without a window. The first argument names
// the command; each command is one entry of the table below.
#include "Commands.h"

#include "core/Settings.h"
#include "core/Version.h"

#include <QCoreApplication>

#include <cstdio>
#include <iterator>
#include <utility>

namespace cli {
namespace {

// Each entry holds the command name, its usage text, the spec that `parseArgs` checks against and
// the handler. Commands are looked up by exact name.
const Command kCommands[] = {
    {"accounts", "DATA_FOLDER [--names]", {1, {}, {"--names"}}, runAccounts},
    {"friends", "DATA_FOLDER QQ [--refresh]", {2, {}, {"--refresh"}}, runFriends},
    {"groups", "DATA_FOLDER QQ", {2, {}, {}}, runGroups},
    {"messages", "DATA_FOLDER QQ --friend N | --group G | --discussion D", {2, {"--friend", "--group", "--discussion"}, {}},
     runMessages},
    {"search", "DATA_FOLDER QQ --friend N --keyword K [--desc]", {2, {"--friend", "--keyword"}, {"--desc"}}, runSearch},
    {"search-all",
     "DATA_FOLDER QQ --keyword K [--desc] [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--scan] | --clear-index",
     {-2, {"--keyword", "--from", "--to"}, {"--desc", "--scan", "--clear-index"}},
     runSearchAll},
    {"stats",
     "DATA_FOLDER QQ [--friend N | --group G | --discussion D] [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--json]",
     {2, {"--friend", "--group", "--discussion", "--from", "--to"}, {"--json"}},
     runStats},
    {"jump-to-date",
     "DATA_FOLDER QQ --friend N | --group G --date YYYY-MM-DD",
     {2, {"--friend", "--group", "--date"}, {}},
     runJumpToDate},
    {"export-html",
     "DATA_FOLDER QQ --friend N | --group G | --discussion D --out FILE.html [--from YYYY-MM-DD] [--to YYYY-MM-DD] "
     "[--style 1..8] [--page-size 700|1000|1500|3000|5000|10000 | --single-page] [--no-pictures] [--no-voice] "
     "[--no-stats]",
     {2,
      {"--friend", "--group", "--discussion", "--out", "--style", "--page-size", "--from", "--to"},
      {"--single-page", "--no-pictures", "--no-voice", "--no-stats"}},
     runExportHtml},
    {"export-all",
     "DATA_FOLDER QQ --out FOLDER [--format html|txt|json]... [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--style 1..8] "
     "[--page-size N | --single-page] [--no-pictures] [--no-voice] [--no-stats]",
     {2,
      {"--out", "--style", "--page-size", "--from", "--to"},
      {"--single-page", "--no-pictures", "--no-voice", "--no-stats"},
      {"--format"}},
     runExportAll},
    {"export-grid", "DATA_FOLDER QQ --friend N --out FILE.xls|FILE.htm", {2, {"--friend", "--out"}, {}}, runExportGrid},
    {"decode-voice", "IN.amr OUT.wav", {2, {}, {}}, runDecodeVoice},
    {"transfer",
     "NAME [--overwrite] [--via-backup [--udid UDID] [--password-file FILE | --password-stdin]]",
     {1, {"--password-file", "--udid"}, {"--overwrite", "--via-backup", "--password-stdin"}},
     runTransfer},
    {"backup-phone", "[--udid UDID] [--into FOLDER] [--full]", {0, {"--udid", "--into"}, {"--full"}}, runBackupPhone},
    {"backups", "[FOLDER]", {-1, {}, {}}, runBackups},
    {"import-backup",
     "BACKUP_FOLDER NAME [--password-file FILE | --password-stdin] [--overwrite]",
     {2, {"--password-file"}, {"--password-stdin", "--overwrite"}},
     runImportBackup},
};

// One line on what each command does, for the help text (and the man page made from it).
const std::pair<const char*, const char*> kSummaries[] = {
    {"accounts", "list the accounts (QQ numbers) of a data folder; --names adds each owner's nickname"},
    {"friends", "list the friends of an account; --refresh builds the friend list cache again"},
    {"groups", "list the groups of an account"},
    {"messages", "print the conversation with a friend or in a group"},
    {"search", "find the messages with a friend that contain a keyword (--desc: newest first)"},
    {"search-all", "find a keyword in every conversation of an account, optionally between two dates"},
    {"stats",
     "the figures of a conversation, or of the whole account without --friend/--group/--discussion: counts by "
     "month, hour, weekday and kind, the busiest day, the longest streak, the top conversations, emoticons and "
     "words; --json for the form described in the README"},
    {"jump-to-date", "print the row of a conversation that a chosen day brings into focus"},
    {"export-html",
     "export the conversation with a friend or in a group to linked HTML pages, the first headed by the "
     "conversation's charts (--no-stats: without them)"},
    {"export-all", "export every conversation of an account into a folder (HTML, text or JSON)"},
    {"export-grid", "export the conversation with a friend to a spreadsheet (.xls) or an HTML table (.htm)"},
    {"decode-voice", "decode a voice message (AMR or SILK v3) to a WAV file"},
    {"transfer",
     "copy the QQ records from a connected phone into a new transfer folder NAME; --via-backup backs the phone "
     "up first (any phone, jailbroken or not) and imports QQ from that backup"},
    {"backup-phone",
     "make or update the backup of a connected phone in FOLDER/UDID (default: the backups folder of the settings, "
     "Global/PhoneBackupD); progress lines on stdout; exit 0 only for a finished backup"},
    {"backups",
     "list the iPhone backups in FOLDER (default: the folder last listed, else the system's backup folder): "
     "folder, device, iOS version, date, encrypted, has QQ, state (完成/未完成/已损坏：reason)"},
    {"import-backup",
     "import the QQ records of the backup in BACKUP_FOLDER into a new transfer folder NAME; the password of an "
     "encrypted backup is the first line of FILE or of stdin, never an argument; Ctrl+C stops it and removes "
     "the folder it made"},
};

// The one-line form used by the usage list and by each command's help.
QString commandLine(const Command& c)
{
    return QStringLiteral("chatvane-cli %1 %2 [--settings FILE]").arg(QLatin1String(c.name), QLatin1String(c.usage));
}

QString summaryOf(const Command& c)
{
    // This is a linear search by name. A command with no summary entry gets an empty string, and
    // callers then leave out the summary line.
    for (const auto& [name, summary] : kSummaries)
        if (qstrcmp(name, c.name) == 0)
            return QString::fromUtf8(summary);
    return QString();
}

// The short list shown after a mistake.
QString usage()
{
    // Written through `fail` when no arguments are given or the command is unknown.
    QString text = QStringLiteral("usage:");
    for (const Command& c : kCommands)
        text += QStringLiteral("\n  ") + commandLine(c);
    return text;
}

// Shared by the full help and by each command's help.
const char* const kOptionsHelp =
    "Options:\n"
    "  --settings FILE  use this settings file instead of VeskWX.Dat beside the program\n"
    "                   (or ~/.config/Chatvane/VeskWX.Dat when the program's folder is not\n"
    "                   writable, as when Chatvane is installed); the server list and\n"
    "                   Global/RecD come from it\n"
    "  -h, --help       print this help and exit; after a command, that command's help\n"
    "  --version        print the version and exit\n";

// The full help: what --help prints, and the source of the manual page.
QString help()
{
    // Lists every command with its usage and, where one exists, its summary indented below, then
    // the shared options and the output rules.
    QString text =
        QStringLiteral("Usage: chatvane-cli COMMAND ARGUMENTS... [--settings FILE]\n"
                       "  or:  chatvane-cli COMMAND --help\n"
                       "  or:  chatvane-cli --help | --version\n"
                       "Chatvane's reads and exports of QQ chat records without a window, for scripts and tests.\n"
                       "DATA_FOLDER is a folder copied from the QQ app of an iPhone (or made by the one-key\n"
                       "transfer); QQ is one of its accounts.\n\n"
                       "Commands:\n");
    for (const Command& c : kCommands) {
        text += QStringLiteral("  %1 %2\n").arg(QLatin1String(c.name), QLatin1String(c.usage));
        const QString summary = summaryOf(c);
        if (!summary.isEmpty())
            text += QStringLiteral("      %1\n").arg(summary);
    }
    text += QStringLiteral("\n") + QLatin1String(kOptionsHelp);
    text += QStringLiteral("\nOutput is UTF-8, tables tab-separated (tab, newline and backslash in a field written as\n"
                           "\\t, \\n and \\\\). The exit status is 0 on success; otherwise the program's own message\n"
                           "goes to stderr and the exit status is 1.\n");
    return text;
}

QString commandHelp(const Command& c)
{
    // The usage line, then the summary if there is one, then the shared options.
    QString text = QStringLiteral("Usage: ") + commandLine(c) + QLatin1Char('\n');
    const QString summary = summaryOf(c);
    if (!summary.isEmpty())
        text += summary + QLatin1Char('\n');
    return text + QLatin1Char('\n') + QLatin1String(kOptionsHelp);
}

bool isHelp(const QString& arg) { return arg == QLatin1String("--help") || arg == QLatin1String("-h"); }

// True when --help or -h stands among a command's arguments as an option of its own (not
// as the value of an option such as --keyword).
bool asksForHelp(const QStringList& args, const CliSpec& spec)
{
    // The argument after a value option, or after `--settings`, is skipped. So `--keyword --help`
    // searches for the text "--help" instead of printing help.
    for (int i = 0; i < args.size(); ++i) {
        if (spec.valueOptions.contains(args[i]) || args[i] == QLatin1String("--settings"))
            ++i;
        else if (isHelp(args[i]))
            return true;
    }
    return false;
}

// This returns 0, so `main` can return its result as the exit status.
int print(const QString& text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    return 0;
}

}  // namespace
}  // namespace cli

int main(int argc, char** argv)
{
    // Global help and `--version` are handled only as the first argument, before any command is
    // looked up.
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty())
        return cli::fail(cli::usage());
    if (cli::isHelp(args.first()))
        return cli::print(cli::help());
    if (args.first() == QLatin1String("--version"))
        return cli::print(QStringLiteral("chatvane-cli (Chatvane) %1\nversion code %2\n")
                              .arg(QLatin1String(CHATVANE_VERSION))
                              .arg(core::kVersionCode));
    const QString name = args.takeFirst();
    const cli::Command* command = nullptr;
    for (const cli::Command& c : cli::kCommands)
        if (name == QLatin1String(c.name))
            command = &c;
    // An unknown command prints its name followed by the full usage list.
    if (!command)
        return cli::fail(QStringLiteral("unknown command %1\n").arg(name) + cli::usage());

    // Help is checked before parsing, so a command's help prints even when its required options
    // are missing.
    if (cli::asksForHelp(args, command->spec))
        return cli::print(cli::commandHelp(*command));
    // The spec is copied so that `--settings` can be accepted as a value option for every command
    // without changing the table.
    cli::CliSpec spec = command->spec;
    spec.valueOptions << QStringLiteral("--settings");
    cli::CliArgs parsed;
    QString error;
    if (!cli::parseArgs(args, spec, &parsed, &error))
        return cli::fail(error
                         + QStringLiteral("\nusage: chatvane-cli %1 %2 [--settings FILE]")
                               .arg(QLatin1String(command->name), QLatin1String(command->usage)));
    // Settings are opened after parsing succeeds and before the command runs, from `--settings` or
    // else from the default path.
    core::openSettings(parsed.has(QStringLiteral("--settings")) ? parsed.value(QStringLiteral("--settings"))
                                                                : core::Settings::defaultFilePath());
    const int code = command->run(parsed);
    // Output is flushed before settings close and before the exit status is returned.
    std::fflush(stdout);
    core::closeSettings();
    return code;
}
