#pragma once
// The settings entry that remembers the folder the backup list was last filled from.
namespace backup {
inline const char* const kBackupFolderSection = "Global";
inline const char* const kBackupFolderKey = "BackupD";
}  // namespace backup
