#pragma once
// The commands of chatvane-cli. Each group of commands lives in its own file and is listed
// once in the dispatcher's table (main.cpp).
#include "CliSupport.h"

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

}  // namespace cli
