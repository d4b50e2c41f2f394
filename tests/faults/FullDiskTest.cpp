// Exports onto a disk that fills up: a 1 MB tmpfs mounted for the test (the tests run as
// root in CI), or, where mounting is not permitted, a 1 MB file size limit on the child.
// Each run ends with a clear message and exit 1; pages and media already written are
// whole, and a file that was to be replaced is left as it was.
#include "FaultTally.h"
#include "online/LoopbackServer.h"
#include "support/TestSupport.h"

#include <QtEndian>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <signal.h>

#include <cerrno>
#include <cstring>
#include <algorithm>

namespace {

const char* const kAccount = "356812047";
const char* const kFriend = "294417653";
constexpr qint64 kDiskBytes = 1024 * 1024;

using testsupport::readAll;

class FullDiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QProcess fixtures;
        fixtures.start(testsupport::binDir() + QStringLiteral("/chatvane-fixtures"), {QStringLiteral("demo"), data()});
        ASSERT_TRUE(fixtures.waitForFinished(60000) && fixtures.exitCode() == 0);
        // A page header service that always answers.
        headerServer_.server.Get("/ExportHtml/header_qq.php", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<!DOCTYPE html><html><head><title>{@title}</title></head><body><div><table>", "text/html");
        });
        headerServer_.start();
        settings_ = dir.path() + QStringLiteral("/VeskWX.Dat");
        ASSERT_TRUE(testsupport::writeFile(
            settings_, QStringLiteral("[Online]\nServer1=%1\nServer2=%1\n").arg(headerServer_.base()).toUtf8()));
        disk_ = dir.path() + QStringLiteral("/disk");
        ASSERT_TRUE(QDir().mkpath(disk_));
        if (mount("tmpfs", QFile::encodeName(disk_).constData(), "tmpfs", 0, "size=1m") == 0) {
            mounted_ = true;
            std::printf("full disk: a 1 MB tmpfs mounted at %s\n", qPrintable(disk_));
        } else {
            std::printf("full disk: mounting a tmpfs is not permitted here (%s); the exports run with a 1 MB "
                        "file size limit (RLIMIT_FSIZE) instead\n",
                        strerror(errno));
        }
        QDirIterator it(data(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            sources_.insert(readAll(it.next()));
        // The emoticons and the voice note's help pages are copied from the built-in assets.
        QDirIterator assets(QStringLiteral(CHATVANE_SOURCE_DIR "/service/assets"), QDir::Files,
                            QDirIterator::Subdirectories);
        while (assets.hasNext())
            assets_.insert(readAll(assets.next()));
    }
    void TearDown() override
    {
        if (mounted_) {
            EXPECT_EQ(umount(QFile::encodeName(disk_).constData()), 0) << strerror(errno);
        }
    }

    QString data() const { return dir.path() + QStringLiteral("/data"); }

    // Leaves about `freeBytes` free on the disk; with the size limit, the limit is lowered
    // instead, to the bytes the child may still write in one file.
    void fillLeaving(qint64 freeBytes)
    {
        QFile::remove(disk_ + QStringLiteral("/filler"));
        if (!mounted_) {
            limit_ = freeBytes;
            return;
        }
        struct statvfs st {};
        ASSERT_EQ(statvfs(QFile::encodeName(disk_).constData(), &st), 0);
        const qint64 avail = qint64(st.f_bavail) * qint64(st.f_frsize);
        QFile filler(disk_ + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        if (avail > freeBytes)
            filler.write(QByteArray(avail - freeBytes, 'f'));
        filler.close();
    }

    struct Run {
        bool ended = false;
        int exitCode = -1;
        QString err;
    };
    Run cli(const QStringList& args) const
    {
        QProcess p;
        const qint64 limit = mounted_ ? -1 : limit_;
        p.setChildProcessModifier([limit] {
            if (limit >= 0) {
                signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
                rlimit r{rlim_t(limit), rlim_t(limit)};
                setrlimit(RLIMIT_FSIZE, &r);
            }
        });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        p.setProcessEnvironment(env);
        p.start(testsupport::binDir() + QStringLiteral("/chatvane-cli"),
                args + QStringList{QStringLiteral("--settings"), settings_});
        Run r;
        r.ended = p.waitForFinished(60000);
        if (!r.ended)
            p.kill();
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    QStringList exportArgs(const QString& command, const QString& out) const
    {
        return {command,
                data(),
                QString::fromLatin1(kAccount),
                QStringLiteral("--friend"),
                QString::fromLatin1(kFriend),
                QStringLiteral("--out"),
                out};
    }

    // Every file below `folder` is whole: a page ends with its footer, a picture is a copy
    // of a file of the data folder, an emoticon or help page a copy of the built-in one, a
    // clip is a WAV as long as its header says; nothing else (a temporary file) is there.
    // Returns the number of files that are not.
    int brokenFiles(const QString& folder) const
    {
        int broken = 0;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QStringLiteral("/filler")) || path.endsWith(QStringLiteral("/old.html"))
                || path.endsWith(QStringLiteral("/old.xls")) || path.endsWith(QStringLiteral("/old.wav")))
                continue;
            const QByteArray bytes = readAll(path);
            bool whole = false;
            if (path.contains(QStringLiteral("/Face/")) || path.contains(QStringLiteral("/qq-FaQ.html"))
                || path.endsWith(QStringLiteral("/qq.html")))
                whole = assets_.contains(bytes);
            else if (path.endsWith(QStringLiteral(".html")))
                whole = bytes.startsWith("\xEF\xBB\xBF") && bytes.endsWith("</table></div></body></html>");
            else if (path.contains(QStringLiteral("/Img/")))
                whole = sources_.contains(bytes);
            else if (path.endsWith(QStringLiteral(".wav")))
                whole = bytes.size() >= 44 && bytes.startsWith("RIFF")
                        && qFromLittleEndian<quint32>(bytes.constData() + 4) + 8 == quint32(bytes.size());
            if (!whole) {
                ++broken;
                ADD_FAILURE() << "not whole: " << path.toStdString() << " (" << bytes.size() << " bytes)";
            }
        }
        return broken;
    }

    QTemporaryDir dir;
    LoopbackServer headerServer_;
    QString disk_;
    QString settings_;
    bool mounted_ = false;
    qint64 limit_ = kDiskBytes;  // the file size limit when no tmpfs could be mounted
    QSet<QByteArray> sources_;
    QSet<QByteArray> assets_;
};

}  // namespace

TEST_F(FullDiskTest, ExportsOntoAFillingDiskEndClearlyAndKeepWhatWasWritten)
{
    const QStringList clips = QDir(data() + QLatin1Char('/') + QString::fromLatin1(kAccount) + QStringLiteral("/Audio"))
                                  .entryList({QStringLiteral("*.amr")});
    ASSERT_FALSE(clips.isEmpty());
    const QByteArray old("an earlier file the user keeps");
    for (qint64 kb : {0, 4, 10, 16, 24, 32, 40, 600}) {
        const qint64 freeBytes = kb * 1024;
        const std::string level = std::to_string(freeBytes / 1024) + " KB free";
        const QString round = disk_ + QStringLiteral("/r%1/").arg(freeBytes);
        QDir(disk_).removeRecursively();
        QDir().mkpath(round);
        for (const char* name : {"old.html", "old.xls", "old.wav"})
            ASSERT_TRUE(testsupport::writeFile(round + QString::fromLatin1(name), old));
        fillLeaving(freeBytes);

        // A paged export with pictures and clips: it fits, or it stops with the page message.
        const Run paged = cli(exportArgs(QStringLiteral("export-html"), round + QStringLiteral("chat.html"))
                              + QStringList{QStringLiteral("--page-size"), QStringLiteral("700")});
        // On the tmpfs only the export folder is full; under the file size limit every file
        // the program writes is, and it may stop earlier, still with its message.
        const bool stoppedClearly =
            paged.exitCode == 1
            && (mounted_ ? paged.err.startsWith(QStringLiteral("无法保存页面文件：")) : !paged.err.trimmed().isEmpty());
        const bool pagedOk = paged.ended && ((paged.exitCode == 0 && paged.err.isEmpty()) || stoppedClearly);
        EXPECT_TRUE(pagedOk) << level << ": exit " << paged.exitCode << " " << paged.err.toStdString();
        const int brokenPaged = brokenFiles(round);
        std::printf("%s: paged export %s\n", level.c_str(),
                    paged.exitCode == 0 ? "fitted" : "stopped with its message");
        faults::record("full disk", level + " / export-html paged", pagedOk && brokenPaged == 0);

        // Replacing a file: it fits, or the earlier file stays as it was.
        const QList<QPair<std::string, QStringList>> replacing{
            {"export-html over a file",
             exportArgs(QStringLiteral("export-html"), round + QStringLiteral("old.html"))
                 + QStringList{QStringLiteral("--single-page"), QStringLiteral("--no-pictures"),
                               QStringLiteral("--no-voice")}},
            {"export-grid over a file", exportArgs(QStringLiteral("export-grid"), round + QStringLiteral("old.xls"))},
            {"decode-voice over a file",
             {QStringLiteral("decode-voice"),
              data() + QLatin1Char('/') + QString::fromLatin1(kAccount) + QStringLiteral("/Audio/") + clips.first(),
              round + QStringLiteral("old.wav")}},
        };
        for (const auto& [what, args] : replacing) {
            const QString target =
                args.contains(QStringLiteral("--out")) ? args[args.indexOf(QStringLiteral("--out")) + 1] : args.last();
            const Run r = cli(args);
            const QByteArray now = readAll(target);
            bool ok = r.ended;
            if (r.exitCode == 0)
                ok = ok && now != old && !now.isEmpty();
            else
                ok = ok && r.exitCode == 1 && !r.err.trimmed().isEmpty() && now == old;
            EXPECT_TRUE(ok) << level << " / " << what << ": exit " << r.exitCode << " " << r.err.toStdString()
                            << " target now " << now.size() << " bytes";
            faults::record("full disk", level + " / " + what, ok && brokenFiles(round) == 0);
        }
    }
}

// An export written with room to spare, then the same export again onto a disk with no
// room left: it stops with its message and the earlier pages, pictures and clips are all
// still there, byte for byte.
TEST_F(FullDiskTest, ExportingAgainOntoAFullDiskKeepsTheEarlierExport)
{
    const QString round = disk_ + QStringLiteral("/again/");
    QDir().mkpath(round);
    fillLeaving(600 * 1024);
    const QStringList args = exportArgs(QStringLiteral("export-html"), round + QStringLiteral("chat.html"));
    const Run first = cli(args);
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    QMap<QString, QByteArray> earlier;
    QDirIterator it(round, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        earlier.insert(path, readAll(path));
    }
    ASSERT_TRUE(std::any_of(earlier.keyBegin(), earlier.keyEnd(),
                            [](const QString& p) { return p.contains(QStringLiteral("/Audio/")); }));

    fillLeaving(0);
    const Run again = cli(args);
    EXPECT_TRUE(again.ended && again.exitCode == 1 && !again.err.trimmed().isEmpty()) << again.err.toStdString();
    int kept = 0;
    for (auto e = earlier.begin(); e != earlier.end(); ++e) {
        const bool same = QFileInfo::exists(e.key()) && readAll(e.key()) == e.value();
        EXPECT_TRUE(same) << "changed or gone: " << e.key().toStdString();
        kept += same ? 1 : 0;
    }
    std::printf("export again onto a full disk: %d of %lld earlier files kept\n", kept,
                static_cast<long long>(earlier.size()));
    faults::record("full disk", "export-html again over an earlier export", again.ended && kept == earlier.size());
}
