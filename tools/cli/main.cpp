// chatvane-cli: the viewer's core operations without a window. The first argument names
// the command; each command is one entry of the table below.
#include "Commands.h"

#include "app/Settings.h"

#include <QCoreApplication>

#include <iterator>

namespace cli {
namespace {

const Command kCommands[] = {
    {"accounts", "DATA_FOLDER", {1, {}, {}}, runAccounts},
    {"friends", "DATA_FOLDER QQ [--refresh]", {2, {}, {"--refresh"}}, runFriends},
    {"groups", "DATA_FOLDER QQ", {2, {}, {}}, runGroups},
    {"messages", "DATA_FOLDER QQ --friend N | --group G", {2, {"--friend", "--group"}, {}}, runMessages},
    {"search", "DATA_FOLDER QQ --friend N --keyword K [--desc]", {2, {"--friend", "--keyword"}, {"--desc"}}, runSearch},
    {"search-all", "DATA_FOLDER QQ --keyword K [--desc] [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--scan]",
     {2, {"--keyword", "--from", "--to"}, {"--desc", "--scan"}}, runSearchAll},
    {"jump-to-date", "DATA_FOLDER QQ --friend N | --group G --date YYYY-MM-DD",
     {2, {"--friend", "--group", "--date"}, {}}, runJumpToDate},
    {"export-html", "DATA_FOLDER QQ --friend N --out FILE.html [--style 1..8] [--page-size 700|1000|1500|3000|5000|10000 | --single-page] [--no-pictures] [--no-voice]",
     {2, {"--friend", "--out", "--style", "--page-size"}, {"--single-page", "--no-pictures", "--no-voice"}}, runExportHtml},
    {"export-grid", "DATA_FOLDER QQ --friend N --out FILE.xls|FILE.htm", {2, {"--friend", "--out"}, {}}, runExportGrid},
    {"decode-voice", "IN.amr OUT.wav", {2, {}, {}}, runDecodeVoice},
    {"transfer", "NAME [--overwrite]", {1, {}, {"--overwrite"}}, runTransfer},
};

QString usage()
{
    QString text = QStringLiteral("usage:");
    for (const Command& c : kCommands)
        text += QStringLiteral("\n  chatvane-cli %1 %2 [--settings FILE]").arg(QLatin1String(c.name), QLatin1String(c.usage));
    return text;
}

}  // namespace
}  // namespace cli

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty())
        return cli::fail(cli::usage());
    const QString name = args.takeFirst();
    const cli::Command* command = nullptr;
    for (const cli::Command& c : cli::kCommands)
        if (name == QLatin1String(c.name))
            command = &c;
    if (!command)
        return cli::fail(QStringLiteral("unknown command %1\n").arg(name) + cli::usage());

    cli::CliSpec spec = command->spec;
    spec.valueOptions << QStringLiteral("--settings");
    cli::CliArgs parsed;
    QString error;
    if (!cli::parseArgs(args, spec, &parsed, &error))
        return cli::fail(error + QStringLiteral("\nusage: chatvane-cli %1 %2 [--settings FILE]")
                                     .arg(QLatin1String(command->name), QLatin1String(command->usage)));
    app::openSettings(parsed.has(QStringLiteral("--settings")) ? parsed.value(QStringLiteral("--settings"))
                                                               : app::Settings::defaultFilePath());
    const int code = command->run(parsed);
    std::fflush(stdout);
    app::closeSettings();
    return code;
}
