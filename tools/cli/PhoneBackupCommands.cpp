// chatvane-cli backup-phone [--udid UDID] [--into FOLDER] [--full]: makes or updates the
// backup of a connected phone, with its log and progress lines on stdout.
// chatvane-cli transfer NAME --via-backup [--password-file F | --password-stdin] [--overwrite]:
// the same backup, then the import of QQ from it into the transfer root.
#include "Commands.h"

#include "core/Settings.h"
#include "device/PhoneBackupTransfer.h"
#include "device/QQTransfer.h"

namespace cli {
namespace {

void printLine(const QString& text)
{
    // Each line goes through `logCaption` and is sent as UTF-8. The flush makes every line reach a
    // pipe reader as it happens, instead of waiting in the stdio buffer.
    std::fputs((device::logCaption(text) + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// This fits the log callback's signature and drops its integer argument.
void printLog(const QString& text, int) { printLine(text); }

// One progress line each time the phone's figure reaches a new whole percent.
std::function<void(const device::PhoneBackupProgress&)> progressPrinter()
{
    // The last printed percent sits behind a `shared_ptr`, so every copy of the returned function
    // shares it. It starts at -1, so the first report prints even at 0%.
    auto last = std::make_shared<int>(-1);
    return [last](const device::PhoneBackupProgress& p) {
        // Only the whole part counts; reports of 42.1 and then 42.9 print one line.
        const int percent = static_cast<int>(p.percent);
        if (percent == *last)
            return;
        *last = percent;
        printLine(QStringLiteral("进度 %1%  %2 个文件  %3 字节").arg(percent).arg(p.files).arg(p.bytes));
    };
}

device::PhoneBackupOptions optionsOf(const CliArgs& args)
{
    device::PhoneBackupOptions options;
    options.udid = args.value(QStringLiteral("--udid"));
    // Without `--into`, backups go to the folder given by the settings.
    options.backupsFolder =
        args.has(QStringLiteral("--into")) ? args.value(QStringLiteral("--into")) : device::phoneBackupsFolder();
    options.full = args.has(QStringLiteral("--full"));
    return options;
}

}  // namespace

// The exit status is 0 only for a `Finished` outcome; any other outcome prints the result's
// message and fails.
int runBackupPhone(const CliArgs& args)
{
    device::PhoneBackupCallbacks callbacks;
    callbacks.log = printLog;
    callbacks.progress = progressPrinter();
    callbacks.stop = stopOnSignal();
    const device::PhoneBackupResult result = device::backupPhone(optionsOf(args), callbacks);
    if (result.outcome != device::PhoneBackupOutcome::Finished)
        return fail(result.message);
    printLine(QStringLiteral("备份目录：") + result.folder);
    return 0;
}

int runTransferViaBackup(const CliArgs& args)
{
    QByteArray password;
    QString error;
    // The password is read before any name check or phone access, so a missing password file fails
    // at once.
    if (!readBackupPassword(args, &password, &error))
        return fail(error);
    QString name = args.positional.value(0).trimmed();
    const QString root = core::transferRoot(core::settings());
    const bool overwrite = args.has(QStringLiteral("--overwrite"));
    QString refusal = transferNameRefusal(name, root, overwrite);
    if (!refusal.isEmpty())
        return fail(refusal);

    device::ViaBackupSteps steps;
    steps.backup.log = printLog;
    steps.backup.progress = progressPrinter();
    steps.backup.stop = stopOnSignal();
    steps.import.log = printLog;
    // Backup and import share one stop function, so a single signal can stop either step.
    steps.import.stop = steps.backup.stop;
    steps.ask = [&](const backup::BackupInfo& info, QByteArray* given, QString*, QString* message) {
        // An encrypted backup with no password given is refused with a hint about the two password
        // options. Otherwise the password is handed over as given, which may be empty for an
        // unencrypted backup.
        if (info.encrypted && password.isEmpty()) {
            *message = backup::needPasswordMessage() + QStringLiteral(" (--password-file FILE | --password-stdin)");
            return false;
        }
        *given = password;
        return true;
    };
    QString message;
    const device::ViaBackupOutcome outcome = device::transferViaBackup(optionsOf(args), steps, root, &name, &message);
    // The password bytes are cleared once the transfer returns, whatever the outcome.
    password.fill('\0');
    switch (outcome) {
    case device::ViaBackupOutcome::Complete:
        return 0;
    case device::ViaBackupOutcome::Incomplete:
        return fail(QStringLiteral("传输结束，但好像传输不完整！！！"));
    default:
        return fail(message);
    }
}

}  // namespace cli
