/*
 * Sets up and tears down the shared export fixture and provides two helpers for checking exported
 * pages. The constructor builds account 10001's state in the temporary data folder and picks the
 * conversation with kFriend at kStamp. It then opens the settings file that setServers later
 * writes through core::settings(), and works out the export paths for chat.html in the export
 * folder. The destructor closes those settings. offlineFaults walks each .html file below a folder
 * and reports every src or href that names a network address or a missing file.
 */
#include "HtmlExportFixture.h"

#include "core/Settings.h"
#include "export/ExportMedia.h"
#include "store/Account.h"
#include "store/Conversations.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace htmlexporttest {

ExportFixture::ExportFixture()
{
    m_session.account = store::makeAccountState(m_dir.path() + QStringLiteral("/data"), QStringLiteral("10001"));
    m_session.conversation = {QString::fromLatin1(kFriend), QString::fromLatin1(kStamp)};
    core::openSettings(m_dir.path() + QStringLiteral("/VeskWX.Dat"));
    QDir().mkpath(exportFolder());
    m_run.paths = exporting::exportPathsFor(exportFolder() + QStringLiteral("chat.html"), QString::fromLatin1(kFriend),
                                            QString::fromLatin1(kStamp), false, folders());
}

ExportFixture::~ExportFixture() { core::closeSettings(); }

void ExportFixture::setServers(const QString& first, const QString& second)
{
    core::settings().writeString(QStringLiteral("Online"), QStringLiteral("Server1"), first);
    core::settings().writeString(QStringLiteral("Online"), QStringLiteral("Server2"), second);
}

QString ExportFixture::mediaFolder() const { return m_session.account.mediaFolder; }

media::MediaFolders ExportFixture::folders() const { return media::mediaFoldersOf(m_session.account); }

// The path is mediaFolder() plus relative, with no separator added. The result of the write is not
// checked.
QString ExportFixture::putMedia(const QString& relative, const QByteArray& bytes) const
{
    const QString path = mediaFolder() + relative;
    testsupport::writeFile(path, bytes);
    return path;
}

// Matches are counted without overlap because the search restarts after each match. For example,
// "aaaa" searched for "aa" gives 2.
int countOf(const QByteArray& haystack, const QByteArray& needle)
{
    int n = 0;
    for (qsizetype at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + needle.size()))
        ++n;
    return n;
}

QStringList offlineFaults(const QString& folder)
{
    static const QRegularExpression attribute(QStringLiteral("\\b(?:src|href)=\"([^\"]*)\""));
    // A scheme such as http: or mailto:, or a leading //, marks a network address.
    static const QRegularExpression scheme(QStringLiteral("^(?:[A-Za-z][A-Za-z0-9+.-]*:|//)"));
    QStringList faults;
    QDirIterator it(folder, {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString page = it.next();
        const QString text = QString::fromUtf8(readAll(page));
        for (auto m = attribute.globalMatch(text); m.hasNext();) {
            const QString address = m.next().captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            // The fragment is dropped and percent escapes are decoded, so "a%20b.pdf#p" is looked
            // up as "a b.pdf".
            const QString file = QUrl::fromPercentEncoding(address.section(QLatin1Char('#'), 0, 0).toUtf8());
            // A network address is a fault whether or not a file exists. Otherwise an empty name,
            // such as a pure "#anchor", passes, and any other name is resolved against the page's
            // own folder.
            if (address.contains(scheme))
                faults << page + QStringLiteral(": network address ") + address;
            else if (!file.isEmpty() && !QFileInfo(QFileInfo(page).dir().filePath(file)).isFile())
                faults << page + QStringLiteral(": no file for ") + address;
        }
    }
    return faults;
}

}  // namespace htmlexporttest
