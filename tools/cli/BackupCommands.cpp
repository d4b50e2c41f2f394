// chatvane-cli backups [FOLDER]: the backups in a folder, one a line.
// chatvane-cli import-backup BACKUP_FOLDER NAME [--password-file FILE | --password-stdin] [--overwrite]:
// imports the backup's QQ data into the transfer root, with the import window's log lines
// on stdout (on a terminal one progress line stands for the per-file lines). A password is
// read from a file or stdin only, never from the command line.
#include "Commands.h"

#include "core/Settings.h"
#include "backup/BackupImport.h"
#include "backup/BackupSettings.h"
#include "device/PhoneBackup.h"
#include "device/QQTransfer.h"
#include "device/TransferName.h"
#include "platform/ProgressLine.h"

#include <QFile>

#include <atomic>
#include <csignal>

namespace cli {
namespace {

// The first line of `in`, without its line end nor the UTF-8 byte order mark an editor
// may have put before it.
QByteArray firstLine(QFile& in)
{
    QByteArray line = in.readLine();
    if (line.startsWith("\xEF\xBB\xBF"))
        line.remove(0, 3);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
}

// Ctrl+C (or a TERM) stops the import; the import then cleans up what it made.
std::atomic<bool> g_stop{false};

void stopImport(int) { g_stop = true; }

}  // namespace

int runBackups(const CliArgs& args)
{
    const QString remembered = core::settings().readString(QLatin1String(backup::kBackupFolderSection),
                                                           QLatin1String(backup::kBackupFolderKey), QString());
    const QString folder = args.positional.isEmpty()
                               ? backup::backupListFolder(remembered, device::phoneBackupsFolder())
                               : args.positional[0];
    if (folder.isEmpty())
        return fail(QStringLiteral("请指定备份所在的目录"));
    const QVector<backup::BackupInfo> found = backup::findBackups(folder);
    if (found.isEmpty())
        return fail(QStringLiteral("目录里没有iPhone备份：") + folder);
    for (const backup::BackupInfo& info : found)
        writeRow(backup::backupRow(info));
    return 0;
}

bool readBackupPassword(const CliArgs& args, QByteArray* password, QString* error)
{
    if (args.has(QStringLiteral("--password-file")) && args.has(QStringLiteral("--password-stdin"))) {
        *error = QStringLiteral("--password-file 与 --password-stdin 只能用一个");
        return false;
    }
    if (args.has(QStringLiteral("--password-file"))) {
        QFile file(args.value(QStringLiteral("--password-file")));
        if (!file.open(QIODevice::ReadOnly)) {
            *error = file.fileName() + QStringLiteral(": ") + file.errorString();
            return false;
        }
        *password = firstLine(file);
    } else if (args.has(QStringLiteral("--password-stdin"))) {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly)) {
            *error = in.errorString();
            return false;
        }
        *password = firstLine(in);
    }
    return true;
}

QString transferNameRefusal(const QString& name, const QString& root, bool overwrite)
{
    switch (device::checkTransferName(name, root)) {
    case device::NameCheck::Empty:
        return device::emptyNameMessage();
    case device::NameCheck::Forbidden:
        return device::forbiddenNameMessage();
    case device::NameCheck::Exists:
        return overwrite ? QString() : device::existingNameMessage() + QStringLiteral(" (--overwrite)");
    case device::NameCheck::Accepted:
        break;
    }
    return QString();
}

const std::atomic<bool>* stopOnSignal()
{
    struct sigaction action {};
    action.sa_handler = stopImport;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return &g_stop;
}

int runImportBackup(const CliArgs& args)
{
    QByteArray password;
    QString error;
    if (!readBackupPassword(args, &password, &error))
        return fail(error);

    const backup::BackupInfo info = backup::readBackupInfo(args.positional[0]);
    if (info.form == backup::BackupInfo::NotABackup)
        return fail(backup::notABackupMessage());
    if (info.encrypted && password.isEmpty())
        return fail(backup::needPasswordMessage() + QStringLiteral(" (--password-file FILE | --password-stdin)"));
    const QString name = args.positional[1].trimmed();
    const QString root = core::transferRoot(core::settings());
    const QString refusal = transferNameRefusal(name, root, args.has(QStringLiteral("--overwrite")));
    if (!refusal.isEmpty())
        return fail(refusal);
    backup::ImportCallbacks callbacks;
    // On a terminal one progress line stands for the per-file lines; other lines as they come.
    platform::ProgressLine line(QStringLiteral("导入"), true);
    qint64 total = 0;
    callbacks.log = [&line](const QString& text, int icon) {
        if (!line.drawing() || icon != device::kIconFileCopied)
            line.print(device::logCaption(text));
    };
    callbacks.started = [&line, &total](qint64 bytes) {
        total = bytes;
        line.update(0, total);
    };
    callbacks.progress = [&line, &total](qint64 done) { line.update(done, total); };
    callbacks.stop = stopOnSignal();
    backup::TBackupImport import(callbacks);
    QString message;
    if (import.RunReplacing(info, password, root, name, &message) != backup::ImportOutcome::Complete)
        return fail(message);
    return 0;
}

}  // namespace cli
