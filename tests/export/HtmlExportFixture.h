#pragma once
// What the HTML export tests share: a data folder for account 10001 with a read session and
// the settings pointed at it, the server list entries 1 and 2, and an export folder.
#include "export/ExportMedia.h"
#include "media/MediaFiles.h"
#include "store/RecordStore.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace htmlexporttest {

constexpr char kFriend[] = "20002";
constexpr char kStamp[] = "1360000000";

class ExportFixture {
public:
    ExportFixture();
    ~ExportFixture();
    // Points server list entries 1 and 2 at these base addresses.
    void setServers(const QString& first, const QString& second);
    // Writes `bytes` below the account media folder (<data>/10001/); returns the path.
    QString putMedia(const QString& relative, const QByteArray& bytes) const;
    QString exportFolder() const { return m_dir.path() + QStringLiteral("/out/"); }
    QString mediaFolder() const;
    media::MediaFolders folders() const;
    // The read session: account 10001, friend kFriend shown with stamp kStamp.
    const store::RecordStore& session() const { return m_session; }
    // The media side of an export of that conversation into exportFolder() + "chat.html",
    // failures to the log.
    const exporting::ExportRun& run() const { return m_run; }

private:
    QTemporaryDir m_dir;
    store::RecordStore m_session;
    exporting::ExportRun m_run;
};

using testsupport::readAll;
// Occurrences of `needle` in `haystack`.
int countOf(const QByteArray& haystack, const QByteArray& needle);

// What keeps the pages below `folder` from working with no network: each src or href of
// every .html file that names a network address, or a relative address (without its
// "#…" part) with no file behind it. Empty addresses (a picture the records name but the
// data folder lacks) and in-page anchors are fine.
QStringList offlineFaults(const QString& folder);

}  // namespace htmlexporttest
