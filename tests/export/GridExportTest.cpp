// exportGrid as the main window and the command line call it: which columns, which kind,
// and that a failure reports itself and leaves no half-written file.
#include "ExportTestData.h"
#include "export/GridExport.h"
#include "export/HtmlGridWriter.h"
#include "export/XlsWriter.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace exporttest;

namespace {

// The expected captions, fields and widths are compared one by one, along with the flags: only the
// content column is multi-line, and every other column is centred.
TEST(GridExport, OnlyTheVisibleColumnsOfTheViewAreExported)
{
    // The main window's friend message view: msgId, content and type are hidden.
    const auto columns = friendMessageExportColumns();
    ASSERT_EQ(columns.size(), 4u);
    const std::tuple<const char*, const char*, int> expected[] = {
        {"类型", "type0", 54}, {"", "flag0", 52}, {"内容", "mes0", 476}, {"发送时间", "time0", 113}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(columns[i].caption, QString::fromUtf8(std::get<0>(expected[i])));
        EXPECT_EQ(columns[i].field, QString::fromUtf8(std::get<1>(expected[i])));
        EXPECT_EQ(columns[i].width, std::get<2>(expected[i]));
        EXPECT_EQ(columns[i].multiLine, i == 2);
        EXPECT_EQ(columns[i].centred, i != 2);
    }
}

TEST(GridExport, KindFollowsTheFileName)
{
    using exporting::GridFileKind;
    // Only the last suffix of the file name counts, in any letter case, and ".html" counts as Htm
    // too. Without a suffix, or with ".htm" only in a folder name, the kind falls back to Xls.
    const std::pair<const char*, GridFileKind> cases[] = {
        {"chat.xls", GridFileKind::Xls},      {"chat.htm", GridFileKind::Htm}, {"CHAT.HTML", GridFileKind::Htm},
        {"chat.HtM", GridFileKind::Htm},      {"chat", GridFileKind::Xls},     {"chat.htm.xls", GridFileKind::Xls},
        {"/d/x.htm/chat", GridFileKind::Xls},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(exporting::gridFileKindForName(QString::fromUtf8(name)), kind) << name;
}

TEST(GridExport, FailuresReportAndLeaveNoHalfFile)
{
    QTemporaryDir dir;
    MessageTable table(dir.path(), {{QStringLiteral("文字"),
                                     QStringLiteral("我"),
                                     QStringLiteral("hi"),
                                     QStringLiteral("2013-06-08 10:00"),
                                     1,
                                     {},
                                     0}});
    ASSERT_TRUE(table.ok());
    QString error;

    // The folder "missing" is never created, so the write cannot start.
    const QString noFolder = dir.filePath(QStringLiteral("missing/chat.xls"));
    EXPECT_FALSE(exporting::exportGrid(table.result(), noFolder, exporting::GridFileKind::Xls, &error));
    EXPECT_TRUE(error.startsWith(noFolder)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(noFolder));

    // A view column the result lacks: refused, and an earlier file of that name kept.
    const QString existing = dir.filePath(QStringLiteral("old.htm"));
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier export");
    }
    auto columns = friendMessageExportColumns();
    // nickName is a column the result table lacks, so the export is refused before the earlier
    // file is replaced.
    columns.push_back({QStringLiteral("昵称"), QStringLiteral("nickName"), 79});
    error.clear();
    EXPECT_FALSE(exporting::exportGrid(columns, table.result(), existing, exporting::GridFileKind::Htm, &error));
    EXPECT_TRUE(error.contains(QLatin1String("nickName"))) << error.toStdString();
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("earlier export"));
    // QDir::Hidden includes dot-files in the count, so a hidden temporary file would also be
    // caught.
    EXPECT_EQ(QDir(dir.path()).entryList(QStringList{QStringLiteral("old.htm*")}, QDir::Files | QDir::Hidden).size(), 1)
        << "no temporary file left behind";
}

// A full disk: both kinds fail with the system's reason and keep the earlier file (a
// small export used to be committed empty and reported as written).
TEST(GridExport, AFullDiskFailsAndKeepsTheEarlierFile)
{
    QTemporaryDir dir;
    MessageTable table(dir.path(), {{QStringLiteral("文字"),
                                     QStringLiteral("我"),
                                     QStringLiteral("hi"),
                                     QStringLiteral("2013-06-08 10:00"),
                                     1,
                                     {},
                                     0}});
    ASSERT_TRUE(table.ok());
    // The same checks run for both kinds, each against its own earlier file.
    for (const auto kind : {exporting::GridFileKind::Xls, exporting::GridFileKind::Htm}) {
        const QString existing =
            dir.filePath(kind == exporting::GridFileKind::Xls ? QStringLiteral("old.xls") : QStringLiteral("old.htm"));
        {
            QFile f(existing);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("earlier export");
        }
        QString error;
        bool written = true;
        {
            // The limit is held only for the export call by this inner block, so reading the file
            // back afterwards is not affected by it.
            testsupport::FileSizeLimit full(64);
            written = exporting::exportGrid(table.result(), existing, kind, &error);
        }
        EXPECT_FALSE(written);
        EXPECT_TRUE(error.startsWith(existing)) << error.toStdString();
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("earlier export"));
    }
    // Only old.xls and old.htm may remain.
    EXPECT_EQ(QDir(dir.path()).entryList(QStringList{QStringLiteral("old.*")}, QDir::Files | QDir::Hidden).size(), 2)
        << "no temporary file left behind";
}

// A device that takes `room` bytes and then refuses, as a full disk does.
class FullDevice : public QIODevice {
public:
    // The device opens itself write-only, so writers can use it at once.
    explicit FullDevice(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 len) override
    {
        // A write longer than the remaining room fails as a whole. With room 700, a 500-byte write
        // leaves 200, and a following 300-byte write returns -1.
        if (len > m_room) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        m_room -= len;
        return len;
    }

private:
    qint64 m_room;
};

TEST(GridExport, WritersReportTheDevicesError)
{
    QTemporaryDir dir;
    // The 3000 generated rows give output that the test expects to run past every room tried
    // below.
    MessageTable table(dir.path(), 3000);
    ASSERT_TRUE(table.ok());
    const exporting::GridExportRows rows(friendMessageExportColumns(), table.result());
    // Room 0 fails on the first write; the larger rooms fail partway through.
    for (const qint64 room : {qint64(0), qint64(700), qint64(60000)}) {
        // Each writer gets a new device with the full room.
        FullDevice xlsDevice(room);
        exporting::XlsWriter xls;
        EXPECT_FALSE(xls.write(rows, &xlsDevice)) << room;
        EXPECT_EQ(xls.errorString(), QStringLiteral("No space left on device"));
        FullDevice htmDevice(room);
        exporting::HtmlGridWriter htm;
        EXPECT_FALSE(htm.write(rows, QStringLiteral("t"), &htmDevice)) << room;
        EXPECT_EQ(htm.errorString(), QStringLiteral("No space left on device"));
    }
}

}  // namespace
