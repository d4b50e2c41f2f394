/*
 * Formats progress text and, on a terminal, redraws it in place with a carriage return and the
 * erase-to-end-of-line escape. update stores the figures and calls draw, which allows one redraw
 * per 100 ms unless forced. print clears the shown line, writes its own line and redraws the
 * progress line. finish forces a last draw and a newline, and the destructor runs it too. m_shown
 * records whether a progress line is on screen, so print and finish add nothing before the first
 * draw.
 */
#include "platform/ProgressLine.h"

#include <unistd.h>

namespace platform {
namespace {

// Binary units: 2048 gives "2 KB", 500 gives "0 KB", 5242880 gives "5.0 MB".
QString size(double value)
{
    if (value >= 1024.0 * 1024 * 1024)
        return QString::number(value / (1024.0 * 1024 * 1024), 'f', 1) + QStringLiteral(" GB");
    if (value >= 1024.0 * 1024)
        return QString::number(value / (1024.0 * 1024), 'f', 1) + QStringLiteral(" MB");
    return QString::number(value / 1024.0, 'f', 0) + QStringLiteral(" KB");
}

QString clock(qint64 seconds)
{
    // Example: 3725 s gives "1:02:05"; 125 s gives "2:05", with the minutes unpadded below an
    // hour.
    const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    const QString mm = QStringLiteral("%1").arg(m, h > 0 ? 2 : 1, 10, QLatin1Char('0'));
    const QString ss = QStringLiteral("%1").arg(s, 2, 10, QLatin1Char('0'));
    return h > 0 ? QStringLiteral("%1:%2:%3").arg(h).arg(mm, ss) : mm + QLatin1Char(':') + ss;
}

}  // namespace

QString progressText(const QString& label, qint64 done, qint64 total, double seconds, bool bytes)
{
    QString text = label + QStringLiteral("  ");
    if (bytes)
        text += total > 0 ? size(double(done)) + QLatin1Char('/') + size(double(total)) : size(double(done));
    else
        text += total > 0 ? QStringLiteral("%1/%2").arg(done).arg(total) : QString::number(done);
    // Keeps the rate from dividing by zero time, and a zero rate from making the time left
    // infinite.
    if (seconds <= 0 || done <= 0)
        return text;
    const double rate = double(done) / seconds;
    text += QStringLiteral("  ") + (bytes ? size(rate) + QStringLiteral("/秒") : QString::number(rate, 'f', 1) + QStringLiteral("/秒"));
    if (total > 0 && done < total)
        text += QStringLiteral("  剩余 ") + clock(qint64(double(total - done) / rate + 0.5));
    return text;
}

ProgressLine::ProgressLine(const QString& label, bool bytes, std::FILE* out)
    : ProgressLine(label, bytes, out, ::isatty(::fileno(out)) == 1)
{}

ProgressLine::ProgressLine(const QString& label, bool bytes, std::FILE* out, bool terminal)
    : m_label(label),
      m_bytes(bytes),
      m_out(out),
      m_terminal(terminal)
{
    m_clock.start();
}

ProgressLine::~ProgressLine() { finish(); }

void ProgressLine::update(qint64 done, qint64 total)
{
    m_done = done;
    m_total = total;
    // Reaching the total forces a draw, so the final figures appear despite the throttle.
    draw(total > 0 && done >= total);
}

void ProgressLine::draw(bool force)
{
    if (!m_terminal)
        return;
    const qint64 now = m_clock.elapsed();
    // The first draw (m_lastDraw still -1) is never held back.
    if (!force && m_lastDraw >= 0 && now - m_lastDraw < 100)
        return;
    m_lastDraw = now;
    const QString text = progressText(m_label, m_done, m_total, double(now) / 1000.0, m_bytes);
    // Back to the line's start, the new text, and the rest of the old one erased.
    std::fputs(("\r" + text + "\x1b[K").toUtf8().constData(), m_out);
    std::fflush(m_out);
    m_shown = true;
}

void ProgressLine::print(const QString& line)
{
    // On a terminal the progress line gives way to the line and is drawn again below it.
    if (m_terminal && m_shown)
        std::fputs("\r\x1b[K", m_out);
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), m_out);
    std::fflush(m_out);
    if (m_terminal && m_shown)
        draw(true);
}

void ProgressLine::finish()
{
    if (!m_terminal || !m_shown)
        return;
    draw(true);
    std::fputs("\n", m_out);
    std::fflush(m_out);
    m_shown = false;
}

}  // namespace platform
