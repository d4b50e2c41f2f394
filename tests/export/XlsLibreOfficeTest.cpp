// The .xls files opened by a real spreadsheet program: LibreOffice converts them to CSV
// (every sheet, UTF-8) and every cell must come back. Each start of LibreOffice costs
// seconds, so the cases are few and each checks every cell it has.
#include "ExportTestData.h"
#include "export/GridExport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace exporttest;

namespace {

using Csv = std::vector<QStringList>;

// RFC 4180 as LibreOffice writes it: "," between fields, "…" around fields that need it
// with "" for a quote, line breaks inside quoted fields kept.
Csv parseCsv(const QString& text)
{
    // Splits the text into rows of fields. `quoted` is true between an opening quote and its
    // closing one, and there commas and line breaks belong to the field.
    Csv rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Inside quotes a doubled quote stands for one quote character, so both are consumed:
            // "a""b" yields a"b.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                // A lone quote only closes the quoted part; any text after it still joins the same
                // field.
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
            // A line feed outside quotes ends both the field and the row. Carriage returns outside
            // quotes are skipped below, so CRLF and LF line ends give the same rows.
            row << field;
            field.clear();
            rows.push_back(row);
            row.clear();
        } else if (c != QLatin1Char('\r')) {
            field += c;
        }
    }
    // Flushes a last row that has no closing line break. Text ending in a line feed leaves both
    // empty here, so no extra empty row is added.
    if (!field.isEmpty() || !row.isEmpty()) {
        row << field;
        rows.push_back(row);
    }
    return rows;
}

// The header row as exported: the second column has no caption and reads back as an empty field.
const QStringList kHeader{QStringLiteral("类型"), QString(), QStringLiteral("内容"), QStringLiteral("发送时间")};

QString longMixedText()
{
    QString s;
    // Appends numbered paragraphs holding quotes, commas and line feeds until there are at least
    // 40,000 characters. That is past the 32,767 characters a cell keeps, so the cut can be
    // checked.
    for (int i = 0; s.size() < 40000; ++i)
        s += QStringLiteral("第%1段，\"引号\", 逗号\n").arg(i);
    return s;
}

const std::vector<MessageRow>& mixedRows()
{
    // Built once and shared by the table that is written and by checkMixed, which compares the CSV
    // against these same values.
    static const std::vector<MessageRow> rows{
        {QStringLiteral("文字"),
         QStringLiteral("我"),
         QStringLiteral("你好，世界"),
         QStringLiteral("2013-06-08 10:00"),
         1,
         {},
         0},
        {QStringLiteral("文字"),
         QStringLiteral("对方"),
         QStringLiteral("He said \"hi\", then left"),
         QStringLiteral("2013-06-08 10:01"),
         2,
         {},
         0},
        {QStringLiteral("图片"),
         QStringLiteral("对方"),
         QStringLiteral("@双击打开图片"),
         QStringLiteral("2013-06-08 10:02"),
         3,
         {},
         1},
        {QStringLiteral("文字"),
         QStringLiteral("我"),
         QStringLiteral("第一行\n第二行\n\"第三行\""),
         QStringLiteral("2013-06-08 10:03"),
         4,
         {},
         0},
        {QStringLiteral("语音"),
         QStringLiteral("我"),
         QStringLiteral("@双击打开语音留言"),
         QStringLiteral("2013-06-08 10:04"),
         5,
         {},
         3},
        {QVariant(),
         QVariant(),
         QStringLiteral("kind 5: no label, Latin-1 é ü ß"),
         QStringLiteral("2013-06-08 10:05"),
         6,
         {},
         5},
        {QStringLiteral("文字"), QStringLiteral("对方"), longMixedText(), QStringLiteral("2013-06-08 10:06"), 7, {}, 0},
        {QStringLiteral("Emoji"),
         QStringLiteral("我"),
         QStringLiteral("😀 /微笑 <b>&amp;</b>"),
         QStringLiteral("2013-06-08 10:07"),
         8,
         {},
         47},
        {QStringLiteral("文字"), QStringLiteral("我"), QString(), QStringLiteral("2013-06-08 10:08"), 9, {}, 0},
    };
    return rows;
}

// 150,000 rows need three sheets of at most 65,535 data rows each: 65,535 + 65,535 + 18,930.
constexpr int kBigRows = 150000;

// Writes one workbook from `table` and has LibreOffice convert it: a private profile,
// UTF-8 CSV, cells as shown, every sheet to its own file "<name>-<sheet>.csv".
class XlsInLibreOffice : public ::testing::Test {
protected:
    // Writes each table as "<name>.xls" and converts them all in one run.
    void convert(const std::vector<std::pair<QString, const MessageTable*>>& books)
    {
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        ASSERT_FALSE(soffice.isEmpty()) << "soffice not found (libreoffice-calc-nogui, scripts/setup.sh)";
        const QDir dir(m_dir.path());
        // A profile folder inside the temporary directory keeps the run apart from any user
        // profile or other running instance. LibreOffice expects it as a file URL.
        QStringList args{QStringLiteral("-env:UserInstallation=")
                             + QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString(),
                         QStringLiteral("--headless"),
                         QStringLiteral("--norestore"),
                         QStringLiteral("--convert-to"),
                         QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1"),
                         QStringLiteral("--outdir"),
                         dir.filePath(QStringLiteral("csv"))};
        // Every workbook is appended to one command line, so LibreOffice starts only once for all
        // of them.
        for (const auto& [name, table] : books) {
            ASSERT_TRUE(table->ok()) << table->error().toStdString();
            const QString book = dir.filePath(name + QStringLiteral(".xls"));
            QString error;
            ASSERT_TRUE(exporting::exportGrid(table->result(), book, exporting::GridFileKind::Xls, &error))
                << error.toStdString();
            args << book;
        }
        QProcess lo;
        lo.start(soffice, args);
        // Allows up to ten minutes for converting all the books in one run.
        ASSERT_TRUE(lo.waitForFinished(10 * 60 * 1000));
        // Both output streams are kept so that a missing CSV can be reported together with what
        // LibreOffice printed.
        m_log = QString::fromUtf8(lo.readAllStandardOutput() + lo.readAllStandardError());
        ASSERT_EQ(lo.exitStatus(), QProcess::NormalExit) << m_log.toStdString();
        ASSERT_EQ(lo.exitCode(), 0) << m_log.toStdString();
    }

    // The CSV of one sheet, parsed; fails the test when LibreOffice did not write it.
    Csv sheet(const QString& book, int number)
    {
        QFile f(sheetFile(book, number));
        if (!f.open(QIODevice::ReadOnly)) {
            // Adds a failure but returns an empty table, so the caller's size assertion ends only
            // that check and the other books are still checked.
            ADD_FAILURE() << "no CSV " << f.fileName().toStdString() << "\n" << m_log.toStdString();
            return {};
        }
        return parseCsv(QString::fromUtf8(f.readAll()));
    }
    QString sheetFile(const QString& book, int number) const
    {
        // Sheets are numbered from 1, as in the file names LibreOffice writes: "big" and 2 give
        // "csv/big-Sheet2.csv".
        return QDir(m_dir.path()).filePath(QStringLiteral("csv/%1-Sheet%2.csv").arg(book).arg(number));
    }
    QString folder(const char* name) const
    {
        // Creates the folder first and then returns its path, so each MessageTable gets a
        // directory of its own.
        QDir(m_dir.path()).mkpath(QString::fromUtf8(name));
        return QDir(m_dir.path()).filePath(QString::fromUtf8(name));
    }

    void checkMixed();
    void checkEmpty();
    void checkBig();

    QTemporaryDir m_dir;
    QString m_log;
};

void XlsInLibreOffice::checkMixed()
{
    const Csv csv = sheet(QStringLiteral("mixed"), 1);
    const auto& rows = mixedRows();
    // One CSV row for each message, plus the header row.
    ASSERT_EQ(csv.size(), rows.size() + 1);
    EXPECT_EQ(csv[0], kHeader);
    for (size_t r = 0; r < rows.size(); ++r) {
        const MessageRow& m = rows[r];
        // The expected row is built from the message's own fields, with the content cut to 32,767
        // characters, the most a cell holds.
        QStringList expected{m.type0.toString(), m.flag0.toString(), m.mes0.toString().left(32767), m.time0.toString()};
        EXPECT_EQ(csv[r + 1], expected) << "row " << r + 1;
    }
    // CSV row 7 is the seventh message, the 40,000-character text.
    EXPECT_EQ(csv[7][2].size(), 32767) << "the long cell is cut to what a cell holds";
    // Nine messages fit on one sheet, so no second CSV may exist.
    EXPECT_FALSE(QFile::exists(sheetFile(QStringLiteral("mixed"), 2)));
}

void XlsInLibreOffice::checkEmpty()
{
    const Csv csv = sheet(QStringLiteral("empty"), 1);
    ASSERT_EQ(csv.size(), 1u);
    EXPECT_EQ(csv[0], kHeader);
}

void XlsInLibreOffice::checkBig()
{
    // `row` counts data rows across all sheets and feeds generatedCell, so sheet 2 starts at
    // generated row 65,535.
    int row = 0;
    for (int s = 1; s <= 3; ++s) {
        const Csv csv = sheet(QStringLiteral("big"), s);
        // Each sheet holds at most 65,535 data rows under its header, and the third one gets the
        // remaining 18,930.
        const int rowsHere = std::min(65535, kBigRows - row);
        ASSERT_EQ(int(csv.size()), rowsHere + 1) << "sheet " << s;
        EXPECT_EQ(csv[0], kHeader);
        for (int r = 1; r <= rowsHere; ++r, ++row) {
            const QStringList expected{generatedCell(row, 0), generatedCell(row, 1), generatedCell(row, 2),
                                       generatedCell(row, 3)};
            // ASSERT stops at the first wrong row rather than reporting thousands of them.
            ASSERT_EQ(csv[size_t(r)], expected) << "sheet " << s << " row " << r;
        }
    }
    EXPECT_EQ(row, kBigRows);
    // 150,000 rows end on the third sheet; a fourth CSV would mean the rows were split wrongly.
    EXPECT_FALSE(QFile::exists(sheetFile(QStringLiteral("big"), 4)));
}

// One start of LibreOffice for all three: a mixed conversation (Chinese, quotes, commas,
// line breaks, a 40,000-character text, blanks), an empty one, and one of 150,000 rows,
// big enough for DIFAT sectors and hundreds of CONTINUE records (see XlsStructureTest).
TEST_F(XlsInLibreOffice, EveryCellReadsBack)
{
    const MessageTable mixed(folder("mixed-db"), mixedRows());
    const MessageTable empty(folder("empty-db"), std::vector<MessageRow>{});
    const MessageTable big(folder("big-db"), kBigRows);
    // A failed ASSERT inside convert only returns from convert. This check stops the test as well,
    // so no check runs on CSVs that were never written.
    ASSERT_NO_FATAL_FAILURE(
        convert({{QStringLiteral("mixed"), &mixed}, {QStringLiteral("empty"), &empty}, {QStringLiteral("big"), &big}}));
    {
        SCOPED_TRACE("mixed");
        checkMixed();
    }
    {
        SCOPED_TRACE("empty");
        checkEmpty();
    }
    {
        SCOPED_TRACE("big");
        checkBig();
    }
}

}  // namespace
