// The exported pages opened in headless Chromium: the demo conversation plus a message that
// tries to run script, exported by the real chatvane-cli against the real chatvane-service
// on loopback, then loaded from disk with the page script running. What the browser built
// (its dumped DOM) and what it logged must show faces, pictures and clips loaded from
// beside the page, page links that lead to written pages, and none of the injected script run.
#include "HeadlessChromium.h"
#include "HtmlExportFixture.h"
#include "app/ServiceProcess.h"
#include "cli/CliRun.h"
#include "fixtures/Content.h"
#include "fixtures/DemoData.h"
#include "fixtures/Writer.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <gtest/gtest.h>


using htmlexporttest::readAll;

namespace {

const QString kAccount = QString::fromLatin1(fixtures::demo::FirstAccount);
const QString kFriend = QString::fromLatin1(fixtures::demo::FriendWithPictures);

// Each would leave a mark ("data-hit" on the root, a changed title) if the browser ran it;
// the names are put together at run time so the escaped text itself never holds them.
const QString kInjection = QStringLiteral(
    "<script>document.title='ow'+'ned';document.documentElement.setAttribute('data-'+'hit','script')</script>"
    "<img src=x onerror=\"document.documentElement.setAttribute('data-'+'hit','onerror')\">"
    "\" onmouseover=\"alert(1)\" x=\"");

using chromiumtest::Browsed;

class ChromiumExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(service.port(), 0) << service.startError().toStdString();
        ASSERT_TRUE(QFileInfo(QStringLiteral("/usr/bin/chromium")).isExecutable())
            << "chromium is missing (scripts/setup.sh installs it)";
        fixtures::DataFolder demo = fixtures::demoDataFolder();
        fixtures::Friend* li = findFriend(demo);
        ASSERT_NE(li, nullptr);
        // A voice message as later QQ versions keep it (SILK v3 in a file named .amr), the
        // injected message, then enough plain texts for a second page of 700.
        li->messages.push_back(fixtures::voiceMessage(1372636000, fixtures::flag::Received,
                                                      QStringLiteral("Voice_silk_5s"), 5));
        for (fixtures::Account& account : demo.accounts)
            if (account.uin == kAccount)
                account.voices.push_back(fixtures::Voice{QStringLiteral("Voice_silk_5s"), 5000, fixtures::VoiceCodec::Silk});
        li->messages.push_back(fixtures::textMessage(1372636800, fixtures::flag::Received, kInjection));
        // A group named with it: the account's charts name the conversations.
        for (fixtures::Account& account : demo.accounts)
            for (fixtures::Group& g : account.groups)
                if (account.uin == kAccount && g.code == QLatin1String("318640927"))
                    g.name = kInjection;
        for (int i = 0; i < 700; ++i)
            li->messages.push_back(
                fixtures::textMessage(1372640400 + 60 * i, i % 2, QStringLiteral("第%1条 /微笑").arg(i)));
        QString error;
        ASSERT_TRUE(fixtures::writeDataFolder(demo, data(), &error)) << error.toStdString();
        testsupport::writeFile(settings(),
                               QStringLiteral("[Online]\nServer1=%1\nServer2=%1\n").arg(service.base()).toUtf8());
        ASSERT_TRUE(QDir().mkpath(out()));
    }

    static fixtures::Friend* findFriend(fixtures::DataFolder& demo)
    {
        for (fixtures::Account& account : demo.accounts)
            for (fixtures::Friend& f : account.friends)
                if (account.uin == kAccount && f.uin == kFriend)
                    return &f;
        return nullptr;
    }

    QString data() const { return dir.path() + QStringLiteral("/data"); }
    QString settings() const { return dir.path() + QStringLiteral("/VeskWX.Dat"); }
    QString out() const { return dir.path() + QStringLiteral("/out/"); }

    clitest::Run exportPages(const QStringList& extra) const
    {
        QStringList args{QStringLiteral("export-html"),
                         data(),
                         kAccount,
                         QStringLiteral("--friend"),
                         kFriend,
                         QStringLiteral("--out"),
                         out() + QStringLiteral("chat.html"),
                         QStringLiteral("--settings"),
                         settings()};
        return clitest::runCli(args + extra);
    }

    Browsed browse(const QString& page) const
    {
        const Browsed b = chromiumtest::browse(page, dir.path() + QStringLiteral("/profile"));
        EXPECT_TRUE(b.finished) << b.log.toStdString();
        return b;
    }

    ServiceProcess service;
    QTemporaryDir dir;
};

QStringList capturedAll(const QRegularExpression& pattern, const QString& text)
{
    QStringList found;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        found << it.next().captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return found;
}

// Elements whose class list holds `name` (the page's style sheet names it too, so plain
// text counts would not do).
int elementsOfClass(const QString& dom, const QString& name)
{
    const QRegularExpression pattern(QStringLiteral("<[a-zA-Z][^<>]*\\sclass=\"(?:[^\"]* )?%1[ \"]").arg(name));
    int count = 0;
    for (auto it = pattern.globalMatch(dom); it.hasNext(); it.next())
        ++count;
    return count;
}

// Console messages and uncaught errors as Chromium logs them.
QStringList scriptErrors(const QString& log)
{
    QStringList errors;
    for (const QString& line : log.split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral("CONSOLE")) || line.contains(QStringLiteral("Uncaught")))
            errors << line;
    return errors;
}

// One page with the media: faces, pictures and clips come from the folders beside the
// page and all load; the injected message is shown as text only.
TEST_F(ChromiumExportTest, SinglePageShowsMediaAndNeverRunsInjectedScript)
{
    const clitest::Run r = exportPages({QStringLiteral("--single-page")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString page = out() + QStringLiteral("chat.html");
    const Browsed b = browse(page);
    const QString dom = QString::fromUtf8(b.dom);
    ASSERT_TRUE(dom.contains(QStringLiteral("class=\"t1tr1\""))) << b.log.toStdString();
    EXPECT_TRUE(scriptErrors(b.log).isEmpty()) << scriptErrors(b.log).join(QLatin1Char('\n')).toStdString();

    // Not run: no mark, the title is the export's, the text is there as text.
    EXPECT_FALSE(dom.contains(QStringLiteral("data-hit")));
    EXPECT_FALSE(dom.contains(QStringLiteral("<title>owned")));
    EXPECT_FALSE(dom.contains(QStringLiteral("<img src=\"x\"")));
    EXPECT_FALSE(dom.contains(QRegularExpression(QStringLiteral("<[a-zA-Z][^<>]*\\sonmouseover=\"alert"))));
    EXPECT_TRUE(dom.contains(QStringLiteral("&lt;script&gt;document.title='ow'+'ned'")));
    EXPECT_TRUE(dom.contains(QStringLiteral("&lt;img src=x onerror=")));

    // Faces: images beside the page (the page script marks none missing, below); the
    // service was asked for nothing but the header.
    const QStringList faces =
        capturedAll(QRegularExpression(QStringLiteral("<img src=\"([^\"]+)\"[^>]* class=\"face\"")), dom);
    ASSERT_FALSE(faces.isEmpty());
    for (const QString& face : QSet<QString>(faces.begin(), faces.end())) {
        EXPECT_TRUE(face.startsWith(QStringLiteral("Face/"))) << face.toStdString();
        EXPECT_TRUE(QFileInfo(out() + face).isFile()) << face.toStdString();
    }
    for (const QString& line : service.requests())
        EXPECT_FALSE(line.contains(QStringLiteral("/face/"))) << line.toStdString();

    // Pictures and clips: every address names a file beside the page.
    const QStringList pictures =
        capturedAll(QRegularExpression(QStringLiteral("<img src=\"([^\"]*)\" class=\"pic\"")), dom);
    const QStringList clips = capturedAll(QRegularExpression(QStringLiteral("<audio src=\"([^\"]*)\"")), dom);
    EXPECT_GE(pictures.size(), 3);
    EXPECT_EQ(clips.size(), 3);
    int unnamed = 0;
    for (const QString& address : pictures + clips) {
        if (address.isEmpty()) {
            ++unnamed;  // a picture the records name but the data folder lacks
            continue;
        }
        EXPECT_TRUE(QFileInfo(out() + QUrl::fromPercentEncoding(address.toUtf8())).isFile()) << address.toStdString();
    }
    for (const QString& clip : clips)
        EXPECT_TRUE(readAll(out() + QUrl::fromPercentEncoding(clip.toUtf8())).startsWith("RIFF")) << clip.toStdString();
    // Only pictures without a file are marked missing by the page script: the rest loaded.
    EXPECT_EQ(elementsOfClass(dom, QStringLiteral("cv-missing")), unnamed);
    // No clip player shows the failure. (A player whose clip loaded before the page script
    // listened keeps "0:00", so its length is read by the probe below instead.)
    EXPECT_EQ(elementsOfClass(dom, QStringLiteral("cv-broken")), 0);

    // The browser decodes each exported clip beside the page: its length, in whole seconds.
    QString probe = QStringLiteral("<!DOCTYPE html><html><body><script>\n");
    for (const QString& clip : clips)
        probe += QStringLiteral(
                     "(function(){var a=new Audio();var "
                     "p=document.createElement('p');p.className='probe';document.body.appendChild(p);"
                     "a.addEventListener('loadedmetadata',function(){p.textContent=String(Math.round(a.duration));});"
                     "a.addEventListener('error',function(){p.textContent='error';});a.src='%1';})();\n")
                     .arg(clip);
    probe += QStringLiteral("</script></body></html>");
    ASSERT_TRUE(testsupport::writeFile(out() + QStringLiteral("probe.html"), probe.toUtf8()));
    QStringList lengths;
    for (int attempt = 0; attempt < 3; ++attempt) {
        lengths = capturedAll(QRegularExpression(QStringLiteral("<p class=\"probe\">([^<]*)</p>")),
                              QString::fromUtf8(browse(out() + QStringLiteral("probe.html")).dom));
        if (!lengths.contains(QString()))
            break;
    }
    // Two AMR-NB clips, then the SILK one.
    EXPECT_EQ(lengths, (QStringList{QStringLiteral("4"), QStringLiteral("6"), QStringLiteral("5")}));
}

// Two pages of 700: every page link in either page names a page that was written, and
// each page lists the other.
TEST_F(ChromiumExportTest, TwoPagesLinkToEachOther)
{
    const clitest::Run r = exportPages({QStringLiteral("--page-size"), QStringLiteral("700"),
                                        QStringLiteral("--no-pictures"), QStringLiteral("--no-voice")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList pages = r.lines();
    ASSERT_EQ(pages.size(), 2) << r.out.toStdString();

    QSet<QString> linked;
    for (const QString& page : pages) {
        const Browsed b = browse(page);
        const QString dom = QString::fromUtf8(b.dom);
        ASSERT_TRUE(dom.contains(QStringLiteral("class=\"t1tr1\""))) << b.log.toStdString();
        EXPECT_TRUE(scriptErrors(b.log).isEmpty()) << scriptErrors(b.log).join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(dom.contains(QStringLiteral("data-hit")));
        const QStringList links = capturedAll(QRegularExpression(QStringLiteral("<a href=\"([^\"]+)\"")), dom);
        EXPECT_FALSE(links.isEmpty());
        for (const QString& link : links) {
            const QString target =
                QFileInfo(page).absolutePath() + QLatin1Char('/') + QUrl::fromPercentEncoding(link.toUtf8());
            EXPECT_TRUE(QFileInfo(target).isFile()) << link.toStdString();
            linked.insert(QFileInfo(target).canonicalFilePath());
        }
    }
    for (const QString& page : pages)
        EXPECT_TRUE(linked.contains(QFileInfo(page).canonicalFilePath())) << page.toStdString();
}

// The whole account: every index link leads to a written page; the index, the friend with
// the injected message and a group's page load without a script error and run nothing
// injected. (Each browser start costs seconds, so the other pages are only checked on disk.)
TEST_F(ChromiumExportTest, WholeAccountIndexAndPagesLoadAndRunNothingInjected)
{
    const clitest::Run r = clitest::runCli({QStringLiteral("export-all"), data(), kAccount, QStringLiteral("--out"),
                                            out(), QStringLiteral("--page-size"), QStringLiteral("1000"),
                                            QStringLiteral("--settings"), settings()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const Browsed index = browse(out() + QStringLiteral("index.html"));
    EXPECT_TRUE(scriptErrors(index.log).isEmpty()) << scriptErrors(index.log).join(QLatin1Char('\n')).toStdString();
    // The account's charts are drawn (SVG elements in the built page), the hostile name among
    // them only as text.
    EXPECT_GE(index.dom.count("<svg"), 5);
    EXPECT_TRUE(index.dom.contains("&lt;script&gt;document.title="));
    EXPECT_FALSE(index.dom.contains("data-hit"));
    EXPECT_FALSE(index.dom.contains("<title>owned"));
    const QStringList links =
        capturedAll(QRegularExpression(QStringLiteral("<a href=\"([^\"]+\\.html)\"")), QString::fromUtf8(index.dom));
    ASSERT_GE(links.size(), 5);
    bool sawGroupSender = false;
    int browsed = 0;
    for (const QString& link : links) {
        const QString page = out() + QUrl::fromPercentEncoding(link.toUtf8());
        ASSERT_TRUE(QFileInfo(page).isFile()) << link.toStdString();
        if (!link.contains(kFriend) && !link.contains(QStringLiteral("204857361")))
            continue;
        ++browsed;
        const Browsed b = browse(page);
        const QString dom = QString::fromUtf8(b.dom);
        EXPECT_TRUE(dom.contains(QStringLiteral("class=\"t1tr1\""))) << link.toStdString();
        EXPECT_TRUE(dom.contains(QStringLiteral("<svg"))) << link.toStdString();
        EXPECT_TRUE(scriptErrors(b.log).isEmpty()) << scriptErrors(b.log).join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(dom.contains(QStringLiteral("data-hit")));
        EXPECT_FALSE(dom.contains(QStringLiteral("<title>owned")));
        sawGroupSender = sawGroupSender || dom.contains(QStringLiteral("李娜(294417653)"));
    }
    EXPECT_EQ(browsed, 2);
    EXPECT_TRUE(sawGroupSender);
}

}  // namespace
