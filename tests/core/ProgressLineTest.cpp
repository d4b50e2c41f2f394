// The progress line of long command-line jobs: its text, and what reaches the output on a
// terminal and elsewhere.
#include "platform/ProgressLine.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(ProgressLine, TextHasDoneTotalRateAndTimeLeft)
{
    const struct {
        qint64 done, total;
        double seconds;
        bool bytes;
        const char* text;
    } cases[] = {
        {0, 10, 0, false, "导出  0/10"},                                // nothing done: no rate yet
        {3, 10, 0, false, "导出  3/10"},                                // no time passed
        {3, 12, 6, false, "导出  3/12  0.5/秒  剩余 0:18"},             // 9 more at 0.5 a second
        {12, 12, 6, false, "导出  12/12  2.0/秒"},                      // done: no time left
        {5, 0, 2, false, "导出  5  2.5/秒"},                            // total unknown
        {1, 7201, 1, false, "导出  1/7201  1.0/秒  剩余 2:00:00"},      // hours
        {3 << 20, 12 << 20, 3, true, "导出  3.0 MB/12.0 MB  1.0 MB/秒  剩余 0:09"},
        {512 << 10, 0, 1, true, "导出  512 KB  512 KB/秒"},
        {qint64(3) << 30, qint64(4) << 30, 1, true, "导出  3.0 GB/4.0 GB  3.0 GB/秒  剩余 0:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::progressText(QStringLiteral("导出"), c.done, c.total, c.seconds, c.bytes),
                  QString::fromUtf8(c.text))
            << c.text;
}

QByteArray written(std::FILE* f)
{
    std::fflush(f);
    const long size = std::ftell(f);
    std::rewind(f);
    QByteArray bytes(size, '\0');
    bytes.resize(qsizetype(std::fread(bytes.data(), 1, std::size_t(size), f)));
    return bytes;
}

// On a terminal the line is redrawn in place and other lines go above it; elsewhere only the
// other lines are written, as plain lines.
TEST(ProgressLine, RedrawnInPlaceOnATerminalAndAbsentElsewhere)
{
    std::FILE* terminal = std::tmpfile();
    ASSERT_NE(terminal, nullptr);
    {
        platform::ProgressLine line(QStringLiteral("导入"), false, terminal, true);
        line.update(1, 4);
        line.print(QStringLiteral("一行日志"));
        line.update(4, 4);
    }
    const QByteArray shown = written(terminal);
    std::fclose(terminal);
    EXPECT_TRUE(shown.startsWith("\r导入  1/4")) << shown.constData();
    EXPECT_TRUE(shown.contains("\r\x1b[K一行日志\n\r导入  1/4")) << shown.constData();
    EXPECT_TRUE(shown.contains("\r导入  4/4")) << shown.constData();
    EXPECT_TRUE(shown.endsWith("\x1b[K\n"));
    EXPECT_EQ(shown.count('\n'), 2);  // the log line and the end of the progress line

    std::FILE* pipe = std::tmpfile();
    ASSERT_NE(pipe, nullptr);
    {
        platform::ProgressLine line(QStringLiteral("导入"), false, pipe, false);
        line.update(1, 4);
        line.print(QStringLiteral("一行日志"));
        line.update(4, 4);
    }
    EXPECT_EQ(written(pipe), QByteArray("一行日志\n"));
    std::fclose(pipe);
}

}  // namespace
