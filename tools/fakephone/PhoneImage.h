#pragma once
// What the phone backs up of its image, in the domains a backup uses: each app's data
// container as AppDomain-<bundle id> (less Library/Caches and tmp), the mobile user's
// Library as HomeDomain (less Caches) and Media as MediaDomain (less the sync lock).
#include "fixtures/BackupRecords.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <string>

namespace fakephone {

struct ImageItem {
    fixtures::ManifestRecord record;  // domain, relative path, file ID, kind, size, time
    QString source;                   // the file in the phone folder
    QString devicePath;               // the same file as the phone names it
    int64_t mtimeNs = 0;
    int64_t ctimeNs = 0;
    uint64_t inode = 0;
};

struct PhoneImage {
    QVector<ImageItem> items;
    QStringList bundles;  // the apps with a data container
};

// Walks the phone folder `root`; false when it cannot be read at all.
bool scanPhoneImage(const std::string& root, PhoneImage* image);

// The bundle IDs of the apps with a data container, without walking their files.
QStringList phoneApps(const std::string& root);

}  // namespace fakephone
