#pragma once
// The commands of chatvane-cli. Each group of commands lives in its own file and is listed
// once in the dispatcher's table (main.cpp).
#include "CliSupport.h"

#include <atomic>

namespace cli {

struct Command {
    const char* name;
    const char* usage;  // the arguments after the name
    CliSpec spec;
    int (*run)(const CliArgs& args);
};

// AccountCommands.cpp
int runAccounts(const CliArgs& args);
// FriendCommands.cpp
int runFriends(const CliArgs& args);
// GroupCommands.cpp
int runGroups(const CliArgs& args);
// MessageCommands.cpp
int runMessages(const CliArgs& args);
int runSearch(const CliArgs& args);
int runSearchAll(const CliArgs& args);
int runJumpToDate(const CliArgs& args);
// StatsCommand.cpp
int runStats(const CliArgs& args);
// ExportCommands.cpp
int runExportHtml(const CliArgs& args);
int runExportGrid(const CliArgs& args);
int runExportAll(const CliArgs& args);
int runDecodeVoice(const CliArgs& args);
// TransferCommand.cpp
int runTransfer(const CliArgs& args);
// BackupCommands.cpp
int runBackups(const CliArgs& args);
int runImportBackup(const CliArgs& args);
// The password of --password-file / --password-stdin (empty when neither); false with *error.
bool readBackupPassword(const CliArgs& args, QByteArray* password, QString* error);
// Why a new transfer folder cannot take `name` in `root` (empty: it can).
QString transferNameRefusal(const QString& name, const QString& root, bool overwrite);
// Ctrl+C (or a TERM) sets the flag returned.
const std::atomic<bool>* stopOnSignal();
// PhoneBackupCommands.cpp
int runBackupPhone(const CliArgs& args);
int runTransferViaBackup(const CliArgs& args);

}  // namespace cli
