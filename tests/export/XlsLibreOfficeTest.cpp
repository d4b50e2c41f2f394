// The .xls files opened by a real spreadsheet program: LibreOffice converts them to CSV
// (every sheet, UTF-8) and every cell must come back. One conversion run serves all
// cases, since each start of LibreOffice costs seconds.
#include "ExportTestData.h"
#include "export/GridExport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

using namespace exporttest;

namespace {

using Csv = std::vector<QStringList>;

// RFC 4180 as LibreOffice writes it: "," between fields, "…" around fields that need it
// with "" for a quote, line breaks inside quoted fields kept.
Csv parseCsv(const QString& text)
{
    Csv rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            row << field;
            field.clear();
        } else if (c == QLatin1Char('\n')) {
            row << field;
            field.clear();
            rows.push_back(row);
            row.clear();
        } else if (c != QLatin1Char('\r')) {
            field += c;
        }
    }
    if (!field.isEmpty() || !row.isEmpty()) {
        row << field;
        rows.push_back(row);
    }
    return rows;
}

const QStringList kHeader{QStringLiteral("类型"), QString(), QStringLiteral("内容"), QStringLiteral("发送时间")};

QString longMixedText()
{
    QString s;
    for (int i = 0; s.size() < 40000; ++i)
        s += QStringLiteral("第%1段，\"引号\", 逗号\n").arg(i);
    return s;
}

const std::vector<MessageRow>& mixedRows()
{
    static const std::vector<MessageRow> rows{
        {QStringLiteral("文字"), QStringLiteral("我"), QStringLiteral("你好，世界"), QStringLiteral("2013-06-08 10:00"), 1, {}, 0},
        {QStringLiteral("文字"), QStringLiteral("对方"), QStringLiteral("He said \"hi\", then left"), QStringLiteral("2013-06-08 10:01"), 2, {}, 0},
        {QStringLiteral("图片"), QStringLiteral("对方"), QStringLiteral("@双击打开图片"), QStringLiteral("2013-06-08 10:02"), 3, {}, 1},
        {QStringLiteral("文字"), QStringLiteral("我"), QStringLiteral("第一行\n第二行\n\"第三行\""), QStringLiteral("2013-06-08 10:03"), 4, {}, 0},
        {QStringLiteral("语音"), QStringLiteral("我"), QStringLiteral("@双击打开语音留言"), QStringLiteral("2013-06-08 10:04"), 5, {}, 3},
        {QVariant(), QVariant(), QStringLiteral("kind 5: no label, Latin-1 é ü ß"), QStringLiteral("2013-06-08 10:05"), 6, {}, 5},
        {QStringLiteral("文字"), QStringLiteral("对方"), longMixedText(), QStringLiteral("2013-06-08 10:06"), 7, {}, 0},
        {QStringLiteral("Emoji"), QStringLiteral("我"), QStringLiteral("😀 /微笑 <b>&amp;</b>"), QStringLiteral("2013-06-08 10:07"), 8, {}, 47},
        {QStringLiteral("文字"), QStringLiteral("我"), QString(), QStringLiteral("2013-06-08 10:08"), 9, {}, 0},
    };
    return rows;
}

constexpr int kBigRows = 150000;

class XlsInLibreOffice : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>();
        s_setupError.clear();
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (soffice.isEmpty()) {
            s_setupError = QStringLiteral("soffice not found (libreoffice-calc-nogui, scripts/setup.sh)");
            return;
        }
        const QDir dir(s_dir->path());
        QStringList files;
        auto write = [&](const QString& name, MessageTable& table) {
            if (!table.ok()) {
                s_setupError = table.error();
                return;
            }
            QString error;
            if (!exporting::exportGrid(friendMessageExportColumns(), table.result(), dir.filePath(name),
                                       exporting::GridFileKind::Xls, &error))
                s_setupError = error;
            files << dir.filePath(name);
        };
        dir.mkpath(QStringLiteral("mixed"));
        dir.mkpath(QStringLiteral("empty"));
        dir.mkpath(QStringLiteral("big"));
        {
            MessageTable t(dir.filePath(QStringLiteral("mixed")), mixedRows());
            write(QStringLiteral("mixed.xls"), t);
        }
        {
            MessageTable t(dir.filePath(QStringLiteral("empty")), std::vector<MessageRow>{});
            write(QStringLiteral("empty.xls"), t);
        }
        {
            MessageTable t(dir.filePath(QStringLiteral("big")), kBigRows);
            write(QStringLiteral("big.xls"), t);
        }
        if (!s_setupError.isEmpty())
            return;

        // A private profile, UTF-8 CSV, cells as shown, every sheet to its own file.
        QStringList args{
            QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString(),
            QStringLiteral("--headless"), QStringLiteral("--norestore"),
            QStringLiteral("--convert-to"),
            QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1"),
            QStringLiteral("--outdir"), dir.filePath(QStringLiteral("csv"))};
        args << files;
        QProcess lo;
        lo.start(soffice, args);
        if (!lo.waitForFinished(15 * 60 * 1000) || lo.exitStatus() != QProcess::NormalExit || lo.exitCode() != 0)
            s_setupError = QStringLiteral("soffice failed: ") + QString::fromUtf8(lo.readAllStandardError());
        s_log = QString::fromUtf8(lo.readAllStandardOutput() + lo.readAllStandardError());
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    // The CSV of one sheet, parsed; fails the test when LibreOffice did not write it.
    static Csv sheet(const QString& book, int number)
    {
        QFile f(QDir(s_dir->path()).filePath(QStringLiteral("csv/%1-Sheet%2.csv").arg(book).arg(number)));
        if (!f.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "no CSV " << f.fileName().toStdString() << "\n" << s_log.toStdString() << "\nfiles: "
                          << QDir(s_dir->path() + QStringLiteral("/csv")).entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
            return {};
        }
        return parseCsv(QString::fromUtf8(f.readAll()));
    }
    static bool sheetExists(const QString& book, int number)
    {
        return QFile::exists(QDir(s_dir->path()).filePath(QStringLiteral("csv/%1-Sheet%2.csv").arg(book).arg(number)));
    }

    void SetUp() override { ASSERT_TRUE(s_setupError.isEmpty()) << s_setupError.toStdString(); }

    static inline std::unique_ptr<QTemporaryDir> s_dir;
    static inline QString s_setupError;
    static inline QString s_log;
};

TEST_F(XlsInLibreOffice, EveryCellOfAMixedConversation)
{
    const Csv csv = sheet(QStringLiteral("mixed"), 1);
    const auto& rows = mixedRows();
    ASSERT_EQ(csv.size(), rows.size() + 1);
    EXPECT_EQ(csv[0], kHeader);
    for (size_t r = 0; r < rows.size(); ++r) {
        const MessageRow& m = rows[r];
        QStringList expected{m.type0.toString(), m.flag0.toString(), m.mes0.toString().left(32767), m.time0.toString()};
        EXPECT_EQ(csv[r + 1], expected) << "row " << r + 1;
    }
    EXPECT_EQ(csv[7][2].size(), 32767) << "the long cell is cut to what a cell holds";
    EXPECT_FALSE(sheetExists(QStringLiteral("mixed"), 2));
}

TEST_F(XlsInLibreOffice, EmptyConversationIsTheHeaderRow)
{
    const Csv csv = sheet(QStringLiteral("empty"), 1);
    ASSERT_EQ(csv.size(), 1u);
    EXPECT_EQ(csv[0], kHeader);
}

TEST_F(XlsInLibreOffice, LongConversationOverThreeSheets)
{
    int row = 0;
    for (int s = 1; s <= 3; ++s) {
        const Csv csv = sheet(QStringLiteral("big"), s);
        const int rowsHere = std::min(65535, kBigRows - row);
        ASSERT_EQ(int(csv.size()), rowsHere + 1) << "sheet " << s;
        EXPECT_EQ(csv[0], kHeader);
        for (int r = 1; r <= rowsHere; ++r, ++row) {
            const QStringList expected{generatedCell(row, 0), generatedCell(row, 1), generatedCell(row, 2), generatedCell(row, 3)};
            ASSERT_EQ(csv[size_t(r)], expected) << "sheet " << s << " row " << r;
        }
    }
    EXPECT_EQ(row, kBigRows);
    EXPECT_FALSE(sheetExists(QStringLiteral("big"), 4));
}

}  // namespace
