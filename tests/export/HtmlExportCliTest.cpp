// chatvane-cli export-html, export-grid and decode-voice end to end on the demo data, with
// the real chatvane-service behind the settings file's server list.
#include "HtmlExportFixture.h"
#include "app/ServiceProcess.h"
#include "cli/CliRun.h"
#include "online/LoopbackServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sndfile.h>

using htmlexporttest::readAll;

namespace {

// Each test gets its own temporary folder holding the demo data and a settings file, and keeps the
// service process as a member for the whole test.
class ExportCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A port of 0 means the service did not start. The fatal assertion stops the test before
        // its body runs and prints the service's start error.
        ASSERT_NE(service.port(), 0) << service.startError().toStdString();
        QProcess fixtures;
        fixtures.start(testsupport::binDir() + QStringLiteral("/chatvane-fixtures"), {QStringLiteral("demo"), data()});
        // The demo data must be fully written before any test reads it. A timeout after 60 seconds
        // or a nonzero exit fails the setup.
        ASSERT_TRUE(fixtures.waitForFinished(60000) && fixtures.exitCode() == 0);
        setServers(service.base());
    }
    void setServers(const QString& base)
    {
        // Both entries get the same base address, so whichever entry the CLI uses reaches one
        // place. The whole file is rewritten, so a later call replaces the earlier addresses.
        testsupport::writeFile(settings(), QStringLiteral("[Online]\nServer1=%1\nServer2=%1\n").arg(base).toUtf8());
    }
    QString data() const { return dir.path() + QStringLiteral("/data"); }
    QString settings() const { return dir.path() + QStringLiteral("/VeskWX.Dat"); }
    QString out() const { return dir.path() + QStringLiteral("/out/"); }
    // Every CLI call gets --settings with this test's file appended after the caller's own
    // arguments.
    clitest::Run run(QStringList args) const
    {
        args << QStringLiteral("--settings") << settings();
        return clitest::runCli(args);
    }
    // The argument positions are fixed: command, data folder, account, --friend, the friend id at
    // index 4, then --out and the output path.
    QStringList exportArgs(const QString& command, const QString& file) const
    {
        return {command,
                data(),
                QStringLiteral("356812047"),
                QStringLiteral("--friend"),
                QStringLiteral("294417653"),
                QStringLiteral("--out"),
                out() + file};
    }

    // Members are built in declaration order, so the service exists before the temporary folder
    // and is destroyed after it.
    ServiceProcess service;
    QTemporaryDir dir;
};

// Every picture and clip address in the page names a file beside it.
TEST_F(ExportCliTest, ExportHtmlWritesThePageWithItsMedia)
{
    QDir().mkpath(out());
    const clitest::Run r = run(exportArgs(QStringLiteral("export-html"), QStringLiteral("chat.html")));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.lines(), QStringList{out() + QStringLiteral("chat.html")});

    const QString page = QString::fromUtf8(readAll(out() + QStringLiteral("chat.html")));
    // Only relative addresses under Img/ or Audio/ in img and audio tags are captured. Face images
    // and any other addresses are not.
    static const QRegularExpression media(QStringLiteral("<(?:img|audio) src=\"((?:Img|Audio)/[^\"]+)\""));
    int pictures = 0, clips = 0;
    for (auto it = media.globalMatch(page); it.hasNext();) {
        const QString address = it.next().captured(1);
        (address.startsWith(QStringLiteral("Img/")) ? pictures : clips)++;
        // Each address is resolved against the output folder, where the page itself lies.
        EXPECT_TRUE(QFileInfo(out() + address).isFile()) << address.toStdString();
    }
    EXPECT_GT(pictures, 0);
    EXPECT_GT(clips, 0);
    EXPECT_TRUE(page.contains(QStringLiteral("class=\"face\"/>")));
}

TEST_F(ExportCliTest, ExportHtmlWithoutMediaOnOneOrManyPages)
{
    QDir().mkpath(out());
    QStringList args = exportArgs(QStringLiteral("export-html"), QStringLiteral("plain.html"));
    // Pictures and voice are switched off, everything goes on one page, and style 8 is asked for,
    // which shows up as the cv-s8 class.
    args << QStringLiteral("--no-pictures") << QStringLiteral("--no-voice") << QStringLiteral("--single-page")
         << QStringLiteral("--style") << QStringLiteral("8");
    const clitest::Run r = run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray page = readAll(out() + QStringLiteral("plain.html"));
    EXPECT_TRUE(page.contains("您没有选择导出图片！"));
    EXPECT_TRUE(page.contains("您没有选择导出语音！"));
    EXPECT_TRUE(page.contains("class=\"cv-s8\""));
    // Neither media folder is created when its media is switched off.
    EXPECT_FALSE(QFileInfo::exists(out() + QStringLiteral("Img")));
    EXPECT_FALSE(QFileInfo::exists(out() + QStringLiteral("Audio")));

    // args still holds --single-page, so adding --page-size to the same options makes the CLI exit
    // with 1.
    EXPECT_EQ(run(args << QStringLiteral("--page-size") << QStringLiteral("123")).exitCode, 1);
}

// With no service the conversation and the whole account are exported all the same; their
// pages load nothing from the network: faces and the voice note's help page lie beside them.
TEST_F(ExportCliTest, ExportHtmlAndExportAllWithNoServerNeedNoNetwork)
{
    QDir().mkpath(out());
    // Both server entries point at the port deadPort() returns, so every request to the service
    // fails.
    setServers(QStringLiteral("http://127.0.0.1:%1/").arg(deadPort()));
    const clitest::Run r = run(exportArgs(QStringLiteral("export-html"), QStringLiteral("chat.html")));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray page = readAll(out() + QStringLiteral("chat.html"));
    EXPECT_TRUE(page.contains("class=\"face\"/>"));
    EXPECT_TRUE(page.contains("<audio src=\"Audio/"));
    // No page links a network address or a local file that is missing.
    EXPECT_EQ(htmlexporttest::offlineFaults(out()), QStringList());

    const QString all = dir.path() + QStringLiteral("/all/");
    const clitest::Run a = run({QStringLiteral("export-all"), data(), QStringLiteral("356812047"), QStringLiteral("--out"),
                                all, QStringLiteral("--format"), QStringLiteral("html")});
    ASSERT_EQ(a.exitCode, 0) << a.err.toStdString();
    EXPECT_EQ(htmlexporttest::offlineFaults(all), QStringList());
    // Counts .gif files at any depth below all/. At least one must exist, which shows the faces
    // were written locally.
    int faces = 0;
    for (QDirIterator it(all, {QStringLiteral("*.gif")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();
         it.next())
        ++faces;
    EXPECT_GT(faces, 0);
}

TEST_F(ExportCliTest, ExportGridWritesWorkbookOrPageByExtension)
{
    QDir().mkpath(out());
    ASSERT_EQ(run(exportArgs(QStringLiteral("export-grid"), QStringLiteral("chat.xls"))).exitCode, 0);
    ASSERT_EQ(run(exportArgs(QStringLiteral("export-grid"), QStringLiteral("chat.htm"))).exitCode, 0);
    // The .xls name yields a file starting with that fixed byte signature, and the .htm name
    // yields a page with the send-time column header.
    EXPECT_TRUE(readAll(out() + QStringLiteral("chat.xls")).startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"));
    EXPECT_TRUE(readAll(out() + QStringLiteral("chat.htm")).contains("发送时间"));
}

// A conversation with no rows is refused as the windows refuse it, and no file is written.
TEST_F(ExportCliTest, ExportOfAnEmptyConversationIsRefused)
{
    QDir().mkpath(out());
    // Both commands are given the same .html name; the check is that neither one writes it.
    for (const char* command : {"export-html", "export-grid"}) {
        QStringList args = exportArgs(QString::fromLatin1(command), QStringLiteral("empty.html"));
        // Index 4 is the friend id placed there by exportArgs.
        args[4] = QStringLiteral("99999");  // a friend without a single message
        const clitest::Run r = run(args);
        EXPECT_EQ(r.exitCode, 1) << command;
        // stderr must be exactly the refusal text once surrounding whitespace is trimmed.
        EXPECT_EQ(r.err.trimmed(), QStringLiteral("没有东西可以导出！")) << command;
    }
    EXPECT_TRUE(QDir(out()).isEmpty());
}

TEST_F(ExportCliTest, DecodeVoiceWritesWavOrSaysWhy)
{
    // The first .amr clip of the demo account is decoded, so at least one must exist.
    const QStringList clips = QDir(data() + QStringLiteral("/356812047/Audio")).entryList({QStringLiteral("*.amr")});
    ASSERT_FALSE(clips.isEmpty());
    const QString wav = dir.path() + QStringLiteral("/clip.wav");
    const clitest::Run ok =
        run({QStringLiteral("decode-voice"), data() + QStringLiteral("/356812047/Audio/") + clips[0], wav});
    ASSERT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    EXPECT_TRUE(readAll(wav).startsWith("RIFF"));

    // A missing input fails with exit code 1 and some message on stderr.
    const clitest::Run missing = run({QStringLiteral("decode-voice"), dir.path() + QStringLiteral("/none.amr"), wav});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_FALSE(missing.err.trimmed().isEmpty());
}

// The demo's voice message of a later QQ version: SILK v3 in a file named .amr. It decodes to
// 24 kHz; cut inside its last packet, it fails with the player's message and writes nothing.
TEST_F(ExportCliTest, DecodeVoiceTakesSilkClipsAndRefusesACutOne)
{
    const QString silk = data() + QStringLiteral("/356812047/Audio/Voice_20130421_1632.amr");
    ASSERT_TRUE(readAll(silk).startsWith("\x02#!SILK_V3"));
    const QString wav = dir.path() + QStringLiteral("/silk.wav");
    const clitest::Run ok = run({QStringLiteral("decode-voice"), silk, wav});
    ASSERT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    // sf_open fills info from the WAV header. The file is closed at once because only the header
    // values are checked.
    SF_INFO info{};
    SNDFILE* decoded = sf_open(QFile::encodeName(wav).constData(), SFM_READ, &info);
    ASSERT_NE(decoded, nullptr);
    sf_close(decoded);
    EXPECT_EQ(info.samplerate, 24000);
    EXPECT_EQ(info.channels, 1);
    // 4 × 24000 = 96000 frames, which is four seconds of mono audio at 24 kHz.
    EXPECT_EQ(info.frames, 4 * 24000);

    const QString cut = dir.path() + QStringLiteral("/cut.amr"), cutWav = dir.path() + QStringLiteral("/cut.wav");
    // Dropping the last 5 bytes ends the file inside its last packet.
    ASSERT_TRUE(testsupport::writeFile(cut, readAll(silk).chopped(5)));
    const clitest::Run refused = run({QStringLiteral("decode-voice"), cut, cutWav});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err.trimmed(), QStringLiteral("解码失败! Code:0093"));
    // The failed decode leaves no partial WAV behind.
    EXPECT_FALSE(QFileInfo::exists(cutWav));
}

}  // namespace
