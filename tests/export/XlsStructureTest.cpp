// The .xls files read back by the tests' own reader: compound file layout (FAT, DIFAT,
// directory), the records Excel relies on, and every cell.
#include "ExportTestData.h"
#include "XlsTestReader.h"
#include "export/Biff8Workbook.h"
#include "export/CompoundFile.h"
#include "export/XlsWriter.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace exporttest;

namespace {

// Writes the result in memory through the same column set and XlsWriter the export uses. A failed
// write is reported, but whatever bytes were written are still returned, and readBack then rejects
// them.
QByteArray writeXls(const store::ResultTable& result)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    exporting::GridExportRows rows(friendMessageExportColumns(), result);
    exporting::XlsWriter writer;
    EXPECT_TRUE(writer.write(rows, &buffer)) << writer.errorString().toStdString();
    return buffer.data();
}

// Unpacks the "Workbook" stream and parses it. A compound-file failure comes back as a Workbook
// that carries only the error, so callers check one error field either way.
xlsread::Workbook readBack(const QByteArray& file, int* difat = nullptr)
{
    QString error;
    const QByteArray stream = xlsread::readCompoundStream(file, QStringLiteral("Workbook"), &error, difat);
    if (stream.isEmpty()) {
        xlsread::Workbook failed;
        failed.error = error;
        return failed;
    }
    return xlsread::readWorkbook(stream);
}

// A missing cell reads as an empty string, so blank cells compare equal to empty expected text.
QString text(const xlsread::Sheet& sheet, int row, int column)
{
    const auto it = sheet.cells.find({row, column});
    return it == sheet.cells.end() ? QString() : it->second.toString();
}

const QStringList kCaptions{QStringLiteral("类型"), QString(), QStringLiteral("内容"), QStringLiteral("发送时间")};

TEST(CompoundFile, StreamComesBackThroughFatAndDifat)
{
    // Sizes around the limits: below the mini-stream cutoff, one sector over it, and big
    // enough that the FAT needs more than the 109 sectors the header can list.
    for (const int size : {10, 4097, 9 * 1024 * 1024}) {
        // Random bytes seeded by the size, so each case is the same on every run.
        QByteArray stream(size, Qt::Uninitialized);
        QRandomGenerator rng(size);
        for (char& c : stream)
            c = char(rng.bounded(256));
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QString error;
        ASSERT_TRUE(exporting::ole::writeSingleStreamFile(&buffer, QStringLiteral("Workbook"), stream, &error));
        int difat = -1;
        const QByteArray back = xlsread::readCompoundStream(buffer.data(), QStringLiteral("Workbook"), &error, &difat);
        ASSERT_TRUE(error.isEmpty()) << size << ": " << error.toStdString();
        EXPECT_EQ(back.left(size), stream) << size;
        // The reader rejects streams under 4,096 bytes, so the 10-byte case can only come back
        // padded. Everything past the original size must be zero bytes.
        EXPECT_TRUE(back.mid(size).count('\0') == back.size() - size) << "padding is zeros";
        // The header lists at most 109 FAT sectors, each covering 128 sectors of 512 bytes. That
        // is 109 × 128 × 512 = 7,143,424 bytes, so only the 9 MiB stream needs DIFAT sectors.
        EXPECT_EQ(difat > 0, size > 7 * 1024 * 1024) << size;
    }
}

TEST(XlsWorkbook, CellsHeaderAndLimitsReadBack)
{
    QTemporaryDir dir;
    // 40,000 characters with a quote and a comma near position 1000, inside the part that survives
    // the cut.
    const QString longAscii = QString(40000, QLatin1Char('a')).replace(1000, 5, QStringLiteral("b,\"c\""));
    QString longChinese;
    while (longChinese.size() < 40000)
        longChinese += QStringLiteral("聊天记录");
    // A pair of surrogates straddling the cut: the whole pair is dropped.
    const QString straddling = QString(32766, QLatin1Char('x')) + QStringLiteral("😀tail");
    // Covers text with commas, quotes and a newline; one-byte accented text; a null type and
    // direction with a whole number; a decimal; three texts past the cell limit; and emoji.
    const std::vector<MessageRow> rows{
        {QStringLiteral("文字"),
         QStringLiteral("我"),
         QStringLiteral("你好，\"世界\", a,b\n第二行"),
         QStringLiteral("2013-06-08 10:00"),
         1,
         {},
         0},
        {QStringLiteral("文字"),
         QStringLiteral("对方"),
         QStringLiteral("Ünïcödé in one byte: é ß ÿ"),
         QStringLiteral("2013-06-08 10:01"),
         2,
         {},
         0},
        {QVariant(), QVariant(), qint64(20130608), QStringLiteral("2013-06-08 10:02"), 3, {}, 5},
        {QStringLiteral("文字"), QStringLiteral("我"), 2.5, QString(), 4, {}, 0},
        {QStringLiteral("文字"), QStringLiteral("我"), longAscii, QStringLiteral("t5"), 5, {}, 0},
        {QStringLiteral("文字"), QStringLiteral("对方"), longChinese, QStringLiteral("t6"), 6, {}, 0},
        {QStringLiteral("文字"), QStringLiteral("对方"), straddling, QStringLiteral("t7"), 7, {}, 0},
        {QStringLiteral("Emoji"), QStringLiteral("我"), QStringLiteral("😀🎉 /微笑"), QStringLiteral("t8"), 8, {}, 47},
    };
    MessageTable table(dir.path(), rows);
    ASSERT_TRUE(table.ok()) << table.error().toStdString();

    const xlsread::Workbook book = readBack(writeXls(table.result()));
    ASSERT_TRUE(book.error.isEmpty()) << book.error.toStdString();
    EXPECT_EQ(book.codepage, 1200);
    ASSERT_EQ(book.sheets.size(), 1u);
    const xlsread::Sheet& sheet = book.sheets[0];
    EXPECT_EQ(sheet.name, QStringLiteral("Sheet1"));
    // The dimension rows count the header too: 1 + 8 = 9.
    EXPECT_EQ(sheet.dimensionRows, 1 + int(rows.size()));
    EXPECT_EQ(sheet.dimensionColumns, 4);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(text(sheet, 0, c), kCaptions[c]);
    EXPECT_EQ(sheet.cells.count({0, 1}), 0u) << "the caption-less column has no header cell";

    EXPECT_EQ(text(sheet, 1, 2), rows[0].mes0.toString());
    EXPECT_EQ(text(sheet, 2, 2), rows[1].mes0.toString());
    // A number in the content column is written as a numeric cell, not as text.
    EXPECT_EQ(sheet.cells.at({3, 2}).typeId(), QMetaType::Double);
    EXPECT_EQ(sheet.cells.at({3, 2}).toDouble(), 20130608.0);
    EXPECT_EQ(sheet.cells.count({3, 0}), 0u) << "a null cell is left blank";
    EXPECT_EQ(sheet.cells.at({4, 2}).toDouble(), 2.5);
    // Texts over the limit keep exactly their first 32,767 characters.
    EXPECT_EQ(text(sheet, 5, 2), longAscii.left(32767));
    EXPECT_EQ(text(sheet, 6, 2), longChinese.left(32767));
    // A cut at 32,767 would keep only the first half of the emoji's surrogate pair, so the pair is
    // dropped and 32,766 characters remain.
    EXPECT_EQ(text(sheet, 7, 2), QString(32766, QLatin1Char('x')));
    EXPECT_EQ(text(sheet, 8, 2), rows[7].mes0.toString());
    // A 32,767-character string needs more bytes than one record holds, so the string table must
    // carry strings split across CONTINUE records.
    EXPECT_GE(book.stringsSplit, 2) << "long strings must run on into CONTINUE records";

    // Looks: a bold, centred header; centred type, direction and time; wrapped content,
    // with rows tall enough for their lines.
    auto format = [&](int row, int column) { return book.formats.at(size_t(sheet.formats.at({row, column}))); };
    // 700 is the bold weight and 400 the normal one; horizontal alignment 2 is centred.
    EXPECT_EQ(format(0, 2).fontWeight, 700);
    EXPECT_EQ(format(0, 2).horizontal, 2);
    for (const int column : {0, 1, 3}) {
        EXPECT_EQ(format(1, column).horizontal, 2) << column;
        EXPECT_EQ(format(1, column).fontWeight, 400) << column;
    }
    EXPECT_TRUE(format(1, 2).wrap);
    EXPECT_TRUE(format(2, 2).wrap);
    EXPECT_FALSE(format(1, 3).wrap);
    EXPECT_GE(sheet.rowHeights.at(1), 2 * 255) << "two lines of at least the default height";
    EXPECT_EQ(sheet.rowHeights.count(2), 0u) << "one short line keeps the default height";
    EXPECT_GE(sheet.rowHeights.at(5), 7800) << "nearly as tall as a row can be";
    EXPECT_LE(sheet.rowHeights.at(5), 8190);
    // The cut Chinese text wraps into more lines than the two-line first message, so its row must
    // be taller.
    EXPECT_GT(sheet.rowHeights.at(6), sheet.rowHeights.at(1));
}

TEST(XlsWorkbook, EmptyResultHasTheHeaderRowOnly)
{
    QTemporaryDir dir;
    MessageTable table(dir.path(), std::vector<MessageRow>{});
    ASSERT_TRUE(table.ok());
    const xlsread::Workbook book = readBack(writeXls(table.result()));
    ASSERT_TRUE(book.error.isEmpty()) << book.error.toStdString();
    ASSERT_EQ(book.sheets.size(), 1u);
    EXPECT_EQ(book.sheets[0].dimensionRows, 1);
    // Only the header is written. There are four columns, but one has no caption, which leaves
    // three cells.
    EXPECT_EQ(book.sheets[0].cells.size(), 3u);
}

TEST(XlsWorkbook, LongConversationContinuesOnFurtherSheets)
{
    QTemporaryDir dir;
    const int count = 150000;
    MessageTable table(dir.path(), count);
    ASSERT_TRUE(table.ok()) << table.error().toStdString();
    int difat = 0;
    const xlsread::Workbook book = readBack(writeXls(table.result()), &difat);
    ASSERT_TRUE(book.error.isEmpty()) << book.error.toStdString();
    // 150,000 rows make a file big enough to need DIFAT sectors.
    EXPECT_GT(difat, 0);
    EXPECT_GT(book.continueRecords, 100);
    // Each of the 150,000 rows refers to a string in all four cells, and each of the three sheets
    // repeats its three captions: 600,000 + 9 = 600,009.
    EXPECT_EQ(book.sstReferences, std::uint32_t(count * 4 + 3 * 3));
    ASSERT_EQ(book.sheets.size(), 3u);
    int row = 0;
    for (size_t s = 0; s < book.sheets.size(); ++s) {
        const xlsread::Sheet& sheet = book.sheets[s];
        EXPECT_EQ(sheet.name, QStringLiteral("Sheet%1").arg(s + 1));
        // Sheets 1 and 2 hold 65,535 data rows each, and sheet 3 holds the last 18,930.
        const int rowsHere = std::min(65535, count - row);
        EXPECT_EQ(sheet.dimensionRows, rowsHere + 1);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(text(sheet, 0, c), kCaptions[c]);
        for (int r = 1; r <= rowsHere; ++r, ++row)
            for (int c = 0; c < 4; ++c)
                if (text(sheet, r, c) != generatedCell(row, c)) {
                    ADD_FAILURE() << "sheet " << s + 1 << " row " << r << " column " << c;
                    return;
                }
    }
    EXPECT_EQ(row, count);
}

TEST(XlsWorkbook, CutsOnlyWhatACellCannotHold)
{
    EXPECT_EQ(exporting::biff::cellTextForSheet(QStringLiteral("短")), QStringLiteral("短"));
    // Exactly 32,767 characters, all one CJK character outside Latin-1, are kept whole; one
    // character more is cut off.
    const QString exact(32767, QChar(0x4E2D));
    EXPECT_EQ(exporting::biff::cellTextForSheet(exact), exact);
    EXPECT_EQ(exporting::biff::cellTextForSheet(exact + QLatin1Char('x')), exact);
}

}  // namespace
