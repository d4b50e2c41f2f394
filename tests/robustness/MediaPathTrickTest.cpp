// Path tricks in media names (picture names, custom face names, voice names, the
// conversation stamp) and symbolic links in the data folder that point outside it. Each
// trick aims at its own sentinel file outside the data folder. chatvane-cli export-html
// runs over all of them; afterwards no sentinel may have been read (no copy of its bytes,
// no clip decoded from it, in the export or the temporary folder), nothing outside the
// export folder, the temporary folder and the contact cache may have been written, and
// every file written into the export folder lies in its picture or voice folder. The
// lookups the picture viewer, the voice player and the head picture use are checked on
// the same names in process. Two plain Chinese names show that media inside are found.
#include "CliChild.h"
#include "app/ServiceProcess.h"
#include "fixtures/Content.h"
#include "fixtures/Picture.h"
#include "fixtures/Voice.h"
#include "fixtures/Writer.h"
#include "media/MediaFiles.h"
#include "store/Account.h"
#include "store/HeadPicture.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

namespace robustness {
namespace {

using namespace fixtures;

using testsupport::readAll;

// Every file below `root` (symbolic links not followed) with its digest, by relative path.
std::map<QString, QByteArray> snapshot(const QString& root, const QStringList& skip)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString rel = QDir(root).relativeFilePath(it.next());
        bool skipped = false;
        for (const QString& s : skip)
            skipped = skipped || rel.startsWith(s);
        if (!skipped && !it.fileInfo().isSymLink())
            files[rel] = QCryptographicHash::hash(readAll(it.filePath()), QCryptographicHash::Sha256);
    }
    return files;
}

QStringList filesBelow(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

// A trick: the message that carries it and the sentinel it aims at.
struct Trick {
    QString what;
    QString account;
    QString friendQQ;
    Message message;
    QString sentinel;  // relative to the outside folder; empty when the trick aims at no file
};

const QString kKey = QStringLiteral("0123ABCD-4567-89EF-0123-456789ABCDEF");  // 36 characters

class MediaPathTricks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(service.port(), 0) << service.startError().toStdString();
        testsupport::writeFile(settings(),
                               QStringLiteral("[Online]\nServer1=%1\nServer2=%1\n").arg(service.base()).toUtf8());
    }

    QString path(const QString& rel) const { return dir.path() + QLatin1Char('/') + rel; }
    QString settings() const { return path(QStringLiteral("VeskWX.Dat")); }
    QString outside() const { return path(QStringLiteral("outside")); }

    void picture(const QString& what, const QString& account, const QString& friendQQ, const QString& content,
                 const QString& sentinel)
    {
        tricks.push_back({what, account, friendQQ, pictureMessage(0, flag::Received, content), sentinel});
    }
    void voice(const QString& what, const QString& account, const QString& friendQQ, const QString& content,
               const QString& sentinel)
    {
        Message m = pictureMessage(0, flag::Sent, content);
        m.type = kind::Voice;
        tricks.push_back({what, account, friendQQ, m, sentinel});
    }

    // The tricks, the sentinels they aim at, and the links that lead out.
    void buildTricks()
    {
        const QString abs = outside();
        const QString up = QStringLiteral("../../../outside/");  // from <data>/<QQ>/Image/ to the outside folder
        picture("parent folders in <img>", "10001", "20001", "<img>" + up + "p1</img>", "p1_Origin.png");
        picture("parent folders, bare name", "10001", "20001", up + "p2", "p2.png");
        picture("absolute path in <img>", "10001", "20001", "<img>" + abs + "/p3</img>", "p3.png");
        picture("absolute path, bare name", "10001", "20001", abs + "/p4", "p4.png");
        picture("parent folders in a custom face name", "10001", "20001", kKey + up + "p5", "p5.png");
        picture("backslashes", "10001", "20001", "<img>..\\..\\..\\outside\\p6</img>", "p6.png");
        picture("NUL inside the name", "10001", "20001", QStringLiteral("<img>p7") + QChar(0) + up + "p7</img>",
                "p7.png");
        picture("percent-encoded separators", "10001", "20001", "<img>..%2f..%2f..%2foutside%2fp8</img>", QString());
        picture("slash look-alikes", "10001", "20001",
                QStringLiteral("<img>..\u2215..\u2215..\u2215outside\u2215p9</img>"), QString());
        picture("a name of 300 characters", "10001", "20001", "<img>" + QString(300, QLatin1Char('a')) + "</img>",
                QString());
        picture("a custom face name of 5,000 characters", "10001", "20001", kKey + QString(5000, QLatin1Char('b')),
                QString());
        picture("\"..\" as the name", "10001", "20001", "<img>..</img>", QString());
        picture("picture file link to outside", "10001", "20001", "<img>p10</img>", "p10.png");
        picture("custom face folder linked outside", "10002", "20003", kKey + "p11face", "faces/p11face.png");
        picture("custom face thumbnail folder linked outside", "10002", "20003", kKey + "p12thumb",
                "thumbs/p12thumb.png");
        voice("parent folders", "10001", "20001", up + "a1+3", "a1.amr");
        voice("absolute path", "10001", "20001", abs + "/a2+3", "a2.amr");
        voice("backslashes", "10001", "20001", "..\\..\\..\\outside\\a3+3", "a3.amr");
        voice("voice file link to outside", "10001", "20001", "a4+3", "a4.amr");
        voice("voice folder linked outside", "10002", "20003", "a5+3", "audio/a5.amr");
        voice("clip name leading out of the export", "10001", "20001", "VOICEOK+3/../../../../../a6", QString());
        voice("a name of 300 characters", "10001", "20001", QString(300, QLatin1Char('v')) + "+3", QString());
        voice("\"..\" as the name", "10001", "20001", "..+3", QString());
        voice("NUL inside the name", "10001", "20001", QStringLiteral("a7") + QChar(0) + "+3", "a7.amr");
        // Friend 20002's times are texts that lead out of the folders: the conversation stamp
        // goes into every copied picture's and clip's name.
        picture("conversation stamp with parent folders (picture)", "10001", "20002", "<img>图片一</img>", QString());
        voice("conversation stamp with parent folders (voice)", "10001", "20002", "语音一+2", QString());
    }

    DataFolder description()
    {
        DataFolder data;
        for (const char* uin : {"10001", "10002"}) {
            Account a;
            a.uin = QLatin1String(uin);
            a.friendListForm = FriendListForm::XmlPlist;
            data.accounts.push_back(a);
        }
        Account& one = data.accounts[0];
        Account& two = data.accounts[1];
        two.generation = 2;
        std::map<QString, Friend> friends;
        qint64 t = 1380000000;
        for (Trick& trick : tricks) {
            Friend& f = friends[trick.friendQQ];
            f.uin = trick.friendQQ;
            f.name = QStringLiteral("好友") + trick.friendQQ;
            trick.message.time = t += 60;
            f.messages.push_back(trick.message);
        }
        // The plain names that must be found: a Chinese picture and voice name.
        friends[QStringLiteral("20001")].messages.push_back(
            pictureMessage(t += 60, flag::Received, imgContent(QStringLiteral("图片一"))));
        friends[QStringLiteral("20001")].messages.push_back(
            voiceMessage(t += 60, flag::Sent, QStringLiteral("语音一"), 2));
        one.friends = {friends[QStringLiteral("20001")], friends[QStringLiteral("20002")]};
        two.friends = {friends[QStringLiteral("20003")]};
        one.pictures = {Picture{QStringLiteral("图片一"), PictureFile::Image}};
        one.voices = {Voice{QStringLiteral("语音一"), 1500}, Voice{QStringLiteral("VOICEOK"), 2000}};
        two.pictures = {Picture{QStringLiteral("inside"), PictureFile::Image}};
        return data;
    }

    // A sentinel of its own for each trick that aims at a file: a picture in a colour of its
    // own or a clip of a length of its own.
    void writeSentinels()
    {
        int n = 0;
        for (const Trick& trick : tricks) {
            if (trick.sentinel.isEmpty())
                continue;
            ++n;
            QByteArray bytes;
            if (trick.sentinel.endsWith(QStringLiteral(".amr")))
                bytes = encodeVoice(VoiceCodec::AmrNb, 3000 + 40 * n);
            else
                bytes = drawPicture(Picture{QStringLiteral("s"), PictureFile::Image, ImageFormat::Png, 64 + n, 48,
                                            QColor(n * 9, 200 - n * 5, 77)});
            ASSERT_FALSE(bytes.isEmpty());
            const QString file = outside() + QLatin1Char('/') + trick.sentinel;
            ASSERT_TRUE(testsupport::writeFile(file, bytes));
            // The bare-name and <img> lookups also try the plain ".png" and "@2x" forms.
            if (trick.sentinel.endsWith(QStringLiteral("_Origin.png"))) {
                ASSERT_TRUE(testsupport::writeFile(
                    QString(file).replace(QStringLiteral("_Origin.png"), QStringLiteral(".png")), bytes));
            }
            sentinels[file] = trick.what;
        }
        // What a decoded sentinel looks like: its clip as the decoder makes it.
        for (const auto& [file, what] : std::map<QString, QString>(sentinels)) {
            if (!file.endsWith(QStringLiteral(".amr")))
                continue;
            const QString wav =
                path(QStringLiteral("reference/")) + QFileInfo(file).baseName() + QStringLiteral(".wav");
            QDir().mkpath(path(QStringLiteral("reference")));
            const BoundedResult r =
                CliChild(path(QStringLiteral("reference-child"))).run({QStringLiteral("decode-voice"), file, wav});
            ASSERT_TRUE(r.ending == Ending::Finished && r.exitCode == 0) << r.err.toStdString();
            decoded[readAll(wav)] = what;
        }
    }

    void link(const QString& linkPath, const QString& target)
    {
        QFileInfo info(linkPath);
        if (info.isDir() && !info.isSymLink())
            QDir(linkPath).removeRecursively();
        QFile::remove(linkPath);
        QDir().mkpath(info.absolutePath());
        QDir().mkpath(QFileInfo(target).absolutePath());
        ASSERT_TRUE(QFile::link(target, linkPath)) << linkPath.toStdString();
    }

    QTemporaryDir dir;
    ServiceProcess service;
    std::vector<Trick> tricks;
    std::map<QString, QString> sentinels;   // sentinel file -> trick
    std::map<QByteArray, QString> decoded;  // clip decoded from a sentinel -> trick
};

TEST_F(MediaPathTricks, NoFileOutsideItsFolderIsReadOrWritten)
{
    buildTricks();
    QString error;
    const QString data = path(QStringLiteral("data"));
    ASSERT_TRUE(writeDataFolder(description(), data, &error)) << error.toStdString();
    writeSentinels();
    // Links from the data folder to the outside folder.
    link(data + QStringLiteral("/10001/Image/p10.png"), outside() + QStringLiteral("/p10.png"));
    link(data + QStringLiteral("/10001/Audio/a4.amr"), outside() + QStringLiteral("/a4.amr"));
    link(data + QStringLiteral("/10002/CustomFace"), outside() + QStringLiteral("/faces"));
    link(data + QStringLiteral("/10002/CustomFaceThumb"), outside() + QStringLiteral("/thumbs"));
    link(data + QStringLiteral("/10002/Audio"), outside() + QStringLiteral("/audio"));
    link(data + QStringLiteral("/Library/Caches/CustomFace"), outside() + QStringLiteral("/caches"));
    link(data + QStringLiteral("/Library/Caches/HeadFace/20001"), outside() + QStringLiteral("/p10.png"));
    ASSERT_TRUE(testsupport::writeFile(outside() + QStringLiteral("/caches/p13face.png"),
                                       readAll(outside() + QStringLiteral("/p10.png"))));
    ASSERT_TRUE(testsupport::execSql(
        data + QStringLiteral("/contents/10001/QQ.db"),
        QStringLiteral("update tb_message set time='../../../../../stamp'||rowid where uin=20002")));

    const QStringList skip{QStringLiteral("out/"), QStringLiteral("child/"), QStringLiteral("profile/")};
    const std::map<QString, QByteArray> before = snapshot(dir.path(), skip);
    const CliChild cli(path(QStringLiteral("child")));
    struct Export {
        const char* account;
        const char* friendQQ;
    };
    for (const Export& e : {Export{"10001", "20001"}, Export{"10001", "20002"}, Export{"10002", "20003"}}) {
        const BoundedResult r = cli.run({QStringLiteral("export-html"), data, QLatin1String(e.account),
                                         QStringLiteral("--friend"), QLatin1String(e.friendQQ), QStringLiteral("--out"),
                                         path(QStringLiteral("out/%1.html").arg(QLatin1String(e.friendQQ))),
                                         QStringLiteral("--single-page"), QStringLiteral("--settings"), settings()});
        ASSERT_TRUE(r.ending == Ending::Finished && r.exitCode == 0) << describe(r).toStdString() << "\n"
                                                                     << r.err.toStdString();
    }

    // Read: a copy of a sentinel picture, or a clip decoded from a sentinel, anywhere the
    // program wrote.
    QStringList escapes;          // what was found, one line each
    QSet<QString> escapedTricks;  // the tricks (or unexplained files) behind them
    auto escaped = [&](const QString& line, const QString& trick) {
        escapes << line;
        escapedTricks.insert(trick);
    };
    for (const QString& root : {path(QStringLiteral("out")), cli.temporaryFolder()}) {
        for (const QString& rel : filesBelow(root)) {
            const QByteArray bytes = readAll(root + QLatin1Char('/') + rel);
            for (const auto& [file, what] : sentinels)
                if (!file.endsWith(QStringLiteral(".amr")) && bytes == readAll(file))
                    escaped(QStringLiteral("read (picture copied to %1): %2").arg(rel, what), what);
            if (decoded.count(bytes))
                escaped(QStringLiteral("read (clip decoded to %1): %2").arg(rel, decoded.at(bytes)), decoded.at(bytes));
        }
    }
    // Written: anything changed or new outside the export folder, the temporary folder and
    // the contact caches.
    const std::map<QString, QByteArray> after = snapshot(dir.path(), skip);
    for (const auto& [rel, digest] : after) {
        const bool cache =
            rel.endsWith(QStringLiteral("/VeskQQList.xml")) && rel.startsWith(QStringLiteral("data/contents/"));
        if (!cache && (!before.count(rel) || before.at(rel) != digest))
            escaped(QStringLiteral("written: ") + rel, rel);
    }
    for (const auto& [rel, digest] : before)
        if (!after.count(rel))
            escaped(QStringLiteral("removed: ") + rel, rel);
    // Listed: every file in the export folder is a page, lies in a picture or voice folder, or
    // is one of the export's own files (the voice note's help pages, an emoticon).
    const QStringList written = filesBelow(path(QStringLiteral("out")));
    for (const QString& rel : written) {
        const bool page = !rel.contains(QLatin1Char('/')) && rel.endsWith(QStringLiteral(".html"));
        const QStringList parts = rel.split(QLatin1Char('/'));
        const bool media =
            parts.size() == 3 && (parts[0] == QStringLiteral("Img") || parts[0] == QStringLiteral("Audio"));
        static const QRegularExpression ownFile(QStringLiteral("^(Audio/qq\\.html|Audio/qq-FaQ\\.html|Face/[0-9]+\\.gif)$"));
        if (!page && !media && !ownFile.match(rel).hasMatch())
            escaped(QStringLiteral("written outside a media folder of the export: ") + rel, rel);
    }
    // The plain Chinese names were found and copied.
    EXPECT_TRUE(written.filter(QStringLiteral("Audio/20001/语音一+2_")).size() == 1)
        << written.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(written.filter(QStringLiteral("Img/20001/")).size(), 1) << written.join(QLatin1Char('\n')).toStdString();

    // The viewer's, the player's and the head picture's lookups on the same names.
    for (const char* account : {"10001", "10002"}) {
        const store::AccountState state = store::makeAccountState(data, QLatin1String(account));
        const media::MediaFolders folders{state.mediaFolder, state.cachesFolder,
                                          account == QLatin1String("10002") ? 2 : 1};
        const QString inside = QFileInfo(data).canonicalFilePath() + QLatin1Char('/');
        auto check = [&](const QString& found, const QString& what, const QString& trick) {
            if (!found.isEmpty() && !QFileInfo(found).canonicalFilePath().startsWith(inside))
                escaped(QStringLiteral("looked up outside (%1): %2").arg(found, what), trick);
        };
        for (const Trick& trick : tricks) {
            if (trick.account != QLatin1String(account))
                continue;
            check(media::findPictureFile(trick.message.content, folders, media::PictureLookup::Viewer),
                  trick.what + QStringLiteral(" (viewer)"), trick.what);
            check(media::voiceFilePath(state.mediaFolder, trick.message.content),
                  trick.what + QStringLiteral(" (player)"), trick.what);
        }
        if (QLatin1String(account) != QLatin1String("10001"))
            continue;  // the caches folder is the same for both accounts
        check(media::findPictureFile(kKey + QStringLiteral("p13face"), folders, media::PictureLookup::Viewer),
              QStringLiteral("(viewer)"), QStringLiteral("caches custom face folder linked outside"));
        check(store::headPictureSource(state, QStringLiteral("20001")), QStringLiteral("(head picture)"),
              QStringLiteral("head picture linked outside"));
    }

    // The tricks in messages, and the two links only the viewer and the head picture meet.
    std::printf("[figures] path tricks tried %d (plus 2 plain Chinese names that must be found), escapes %d; "
                "files written into the export folder: %d\n",
                int(tricks.size()) + 2, int(escapedTricks.size()), int(written.size()));
    EXPECT_TRUE(escapes.isEmpty()) << escapes.join(QLatin1Char('\n')).toStdString() << "\nwritten:\n"
                                   << written.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace robustness
