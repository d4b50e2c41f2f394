#pragma once
// The rules behind the folder box and the account box: which account to select, what the
// main window restores at start-up, and what taking a new data folder fills in.
#include "core/Settings.h"

#include <QString>
#include <QStringList>

namespace core {

// The item to select in the account box: the one equal to `lastId`, else the first;
// -1 when the list is empty.
int accountIndexToSelect(const QStringList& accounts, const QString& lastId);

// What the folder box and the account box show.
struct DataFolderView {
    QString folder;        // folder box text
    QStringList accounts;  // account box items
    int selected = -1;     // selected account box item, -1 for none
};

// Restore at start-up: `remember` is Global_QQ/Remember (default true). When it is set and
// Dirver_QQ/Path names an existing folder, that folder with its accounts and the item
// chosen by Dirver_QQ/LastID; otherwise nothing (`restored` false). Path is not written.
struct RestoredDataFolder {
    bool remember = true;
    bool restored = false;
    DataFolderView view;
};
RestoredDataFolder restoreDataFolder(const Settings& settings);

// Take `folder` as the data folder: its accounts, the item chosen by Dirver_QQ/LastID, and
// Dirver_QQ/Path written with the folder (also when it holds no account). `written` is
// false when the settings file could not be written.
DataFolderView takeDataFolder(Settings& settings, const QString& folder, bool* written = nullptr);

}  // namespace core
