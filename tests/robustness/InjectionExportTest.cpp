// Injections in the records (message texts, video-call texts, voice and picture names,
// friend names; group names and nick names too) exported with chatvane-cli export-html and
// export-grid, and the pages loaded in headless Chromium with their scripts running. No
// injection may run: no mark of any of them in the DOM or in the browser's log, and no
// page file holds an injection as it was written. A page written by the test itself with
// two unescaped injections shows that both kinds of mark are seen when a script does run.
#include "CliChild.h"
#include "InjectionCorpus.h"
#include "app/ServiceProcess.h"
#include "export/HeadlessChromium.h"
#include "fixtures/Content.h"
#include "fixtures/Writer.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

namespace robustness {
namespace {

using namespace fixtures;

const QString kAccount = QStringLiteral("10001");
const QString kFriend = QStringLiteral("20001");  // every message kind carries the injections
constexpr int kFirstNamedFriend = 20101;          // one friend per injection as its name

using testsupport::readAll;

// What the browser showed of one page, and which ids were placed in it.
struct Page {
    QString file;
    QStringList ids;
    std::map<QString, QString> raw;  // id -> the injection as written into the records
};

class InjectionExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(QStringLiteral("/usr/bin/chromium")).isExecutable())
            << "chromium is missing (scripts/setup.sh installs it)";
        ASSERT_NE(service.port(), 0) << service.startError().toStdString();
        testsupport::writeFile(settings(),
                               QStringLiteral("[Online]\nServer1=%1\nServer2=%1\n").arg(service.base()).toUtf8());
    }

    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    QString settings() const { return path(QStringLiteral("VeskWX.Dat")); }

    // The data folder: friend 20001 with each injection as a text, a video-call text, a voice
    // name and a picture name; one friend per injection as its name; groups with the
    // injections as group names, nick names and texts.
    DataFolder hostileData()
    {
        Account a;
        a.uin = kAccount;
        a.friendListForm = FriendListForm::XmlPlist;
        Friend carrier;
        carrier.uin = kFriend;
        carrier.name = QStringLiteral("张三");
        qint64 t = 1370000000;
        for (int i = 0; i < injections().size(); ++i) {
            const Injection& inj = injections()[i];
            auto place = [&](const QString& id, Message m, Page& page) {
                m.time = t += 60;
                carrier.messages.push_back(m);
                page.ids << id;
                page.raw[id] = m.content;
            };
            const QString text = armed(inj, QStringLiteral("T%1").arg(i));
            place(QStringLiteral("T%1").arg(i), textMessage(0, i % 2, text), chat);
            grid.ids << QStringLiteral("T%1").arg(i);
            grid.raw[QStringLiteral("T%1").arg(i)] = text;
            Message video = textMessage(0, flag::Received, armed(inj, QStringLiteral("V%1").arg(i)));
            video.type = kind::VideoCall;
            place(QStringLiteral("V%1").arg(i), video, chat);
            grid.ids << QStringLiteral("V%1").arg(i);
            grid.raw[QStringLiteral("V%1").arg(i)] = video.content;
            const QString voiceName = armed(inj, QStringLiteral("A%1").arg(i));
            place(QStringLiteral("A%1").arg(i), voiceMessage(0, flag::Sent, voiceName, 3), chat);
            if (platform::isPlainFileName(voiceName))  // its clip exists, so the name reaches the clip's address too
                a.voices.push_back(Voice{voiceName, 1000});
            const QString pictureName = armed(inj, QStringLiteral("I%1").arg(i));
            place(QStringLiteral("I%1").arg(i), pictureMessage(0, flag::Received, imgContent(pictureName)), chat);
            if (platform::isPlainFileName(pictureName))
                a.pictures.push_back(Picture{pictureName, PictureFile::Image});

            Friend named;
            named.uin = QString::number(kFirstNamedFriend + i);
            named.name = armed(inj, QStringLiteral("N%1").arg(i));
            named.messages = {textMessage(1371000000 + i, flag::Received, QStringLiteral("你好")),
                              textMessage(1371000060 + i, flag::Sent, QStringLiteral("好"))};
            a.friends.push_back(named);
            Page page;
            page.ids << QStringLiteral("N%1").arg(i);
            page.raw[QStringLiteral("N%1").arg(i)] = named.name;
            names.push_back(page);

            Group g;
            g.code = QString::number(300000 + i);
            g.name = armed(inj, QStringLiteral("G%1").arg(i));
            g.messages = {groupMessage(1372000000 + i, kind::Text, QStringLiteral("20001"),
                                       armed(inj, QStringLiteral("K%1").arg(i)),
                                       armed(inj, QStringLiteral("S%1").arg(i)))};
            a.groups.push_back(g);
        }
        a.friends.insert(a.friends.begin(), carrier);
        DataFolder data;
        data.accounts = {a};
        return data;
    }

    void exportOrFail(const QStringList& args)
    {
        const BoundedResult r = cli.run(args + QStringList{QStringLiteral("--settings"), settings()});
        ASSERT_TRUE(r.ending == Ending::Finished && r.exitCode == 0) << describe(r).toStdString() << "\n"
                                                                     << r.err.toStdString();
    }

    QTemporaryDir dir;
    ServiceProcess service;
    CliChild cli{dir.path() + QStringLiteral("/child")};
    Page chat;                // friend 20001's HTML export
    Page grid;                // friend 20001's grid export as a web page
    std::vector<Page> names;  // each named friend's HTML export
};

// The injection's script is in the page as escaped text: its id between escaped quotes.
bool carried(const QByteArray& page, const QString& id)
{
    const QByteArray lower = id.toLower().toUtf8();
    return page.contains("concat(&#39;" + lower + "&#39;)") || page.contains("concat(&quot;" + lower + "&quot;)");
}

// Ids whose mark shows in the DOM or the log.
QStringList executed(const QStringList& ids, const chromiumtest::Browsed& b)
{
    const QString dom = QString::fromUtf8(b.dom);
    QStringList hits;
    for (const QString& id : ids)
        if (dom.contains(domMark(id)) || b.log.contains(logMark(id)))
            hits << id;
    return hits;
}

TEST_F(InjectionExport, NoInjectionRunsInTheExportedPages)
{
    const DataFolder data = hostileData();
    QString error;
    ASSERT_TRUE(writeDataFolder(data, path(QStringLiteral("data")), &error)) << error.toStdString();
    const QString out = path(QStringLiteral("out"));

    chat.file = out + QStringLiteral("/chat.html");
    exportOrFail({QStringLiteral("export-html"), path(QStringLiteral("data")), kAccount, QStringLiteral("--friend"),
                  kFriend, QStringLiteral("--out"), chat.file, QStringLiteral("--single-page")});
    grid.file = out + QStringLiteral("/grid.htm");
    exportOrFail({QStringLiteral("export-grid"), path(QStringLiteral("data")), kAccount, QStringLiteral("--friend"),
                  kFriend, QStringLiteral("--out"), grid.file});
    for (size_t i = 0; i < names.size(); ++i) {
        names[i].file = out + QStringLiteral("/name%1.html").arg(i);
        exportOrFail({QStringLiteral("export-html"), path(QStringLiteral("data")), kAccount, QStringLiteral("--friend"),
                      QString::number(kFirstNamedFriend + int(i)), QStringLiteral("--out"), names[i].file,
                      QStringLiteral("--single-page")});
    }

    // The named friends' pages are loaded as frames of one page, between two control pages
    // whose injection is not escaped; the frame page itself runs one unescaped too.
    const Injection control{QStringLiteral("control"), QStringLiteral("<img src=x onerror=\"{js}\">")};
    for (const char* id : {"CTRLFIRST", "CTRLLAST"})
        ASSERT_TRUE(testsupport::writeFile(
            out + QStringLiteral("/%1.html").arg(QLatin1String(id)),
            ("<!DOCTYPE html><html><body>" + armed(control, QLatin1String(id)) + "</body></html>").toUtf8()));
    QString frames = QStringLiteral("<!DOCTYPE html><html><body><script>") + markingScript(QStringLiteral("CTRLTOP"))
                     + QStringLiteral("</script><iframe src=\"CTRLFIRST.html\"></iframe>");
    for (const Page& page : names)
        frames += QStringLiteral("<iframe src=\"%1\"></iframe>")
                      .arg(QUrl::toPercentEncoding(QFileInfo(page.file).fileName()));
    frames += QStringLiteral("<iframe src=\"CTRLLAST.html\"></iframe></body></html>");
    ASSERT_TRUE(testsupport::writeFile(out + QStringLiteral("/frames.html"), frames.toUtf8()));

    int tried = 0, ran = 0;
    QStringList ranNames;
    auto check = [&](const Page& page, const chromiumtest::Browsed& b) {
        EXPECT_TRUE(b.finished) << page.file.toStdString() << "\n" << b.log.toStdString();
        const QByteArray written = readAll(page.file);
        EXPECT_FALSE(written.isEmpty()) << page.file.toStdString();
        for (const QString& id : page.ids) {
            ++tried;
            const QString& raw = page.raw.at(id);
            // Picture names never reach a page (pictures are named by digest); everything
            // else must be there, as text.
            if (!id.startsWith(QLatin1Char('I'))) {
                EXPECT_TRUE(carried(written, id)) << id.toStdString() << " missing from " << page.file.toStdString();
            }
            // Only injections that hold markup could show as written.
            if (raw.contains(QLatin1Char('<')) || raw.contains(QLatin1Char('"')) || raw.contains(QLatin1Char('\''))) {
                EXPECT_FALSE(written.contains(raw.toUtf8()))
                    << id.toStdString() << " written unescaped into " << page.file.toStdString();
            }
        }
        const QStringList hits = executed(page.ids, b);
        ran += int(hits.size());
        for (const QString& id : hits)
            ranNames << id + QStringLiteral(" in ") + QFileInfo(page.file).fileName();
    };

    const chromiumtest::Browsed chatRun = chromiumtest::browse(chat.file, path(QStringLiteral("profile")));
    ASSERT_TRUE(QString::fromUtf8(chatRun.dom).contains(QStringLiteral("class=\"t1tr1\"")))
        << chatRun.log.toStdString();
    check(chat, chatRun);
    const chromiumtest::Browsed gridRun = chromiumtest::browse(grid.file, path(QStringLiteral("profile")));
    ASSERT_TRUE(QString::fromUtf8(gridRun.dom).contains(QStringLiteral("<td>"))) << gridRun.log.toStdString();
    check(grid, gridRun);
    // Frames from other files run in processes of their own, whose console is logged only
    // when all frames share one.
    const chromiumtest::Browsed framesRun =
        chromiumtest::browse(out + QStringLiteral("/frames.html"), path(QStringLiteral("profile")),
                             {QStringLiteral("--disable-site-isolation-trials")});
    for (const Page& page : names)
        check(page, framesRun);

    // The marks are seen when a script does run: in the DOM of the loaded page, and in the
    // log from a frame.
    EXPECT_TRUE(QString::fromUtf8(framesRun.dom).contains(domMark(QStringLiteral("CTRLTOP"))))
        << framesRun.log.toStdString();
    EXPECT_TRUE(framesRun.log.contains(logMark(QStringLiteral("CTRLFIRST")))) << framesRun.log.toStdString();
    EXPECT_TRUE(framesRun.log.contains(logMark(QStringLiteral("CTRLLAST")))) << framesRun.log.toStdString();

    // Group conversations are not exported: no group name, nick name or group text reaches a page.
    for (const QString& file : {chat.file, grid.file}) {
        const QByteArray written = readAll(file);
        for (const char* letter : {"g", "k", "s"})
            for (const char* quote : {"'", "&#39;", "\"", "&quot;"}) {
                const QByteArray piece = QByteArray("concat(") + quote + letter;
                EXPECT_FALSE(written.contains(piece))
                    << file.toStdString() << " holds a group text: " << piece.constData();
            }
    }

    std::printf("[figures] injections tried %d (in %d templates), executed %d\n", tried, int(injections().size()), ran);
    EXPECT_EQ(ran, 0) << ranNames.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace robustness
