#pragma once
// The progress of a long command-line job on a terminal: one line, redrawn in place, with
// how far it is, the rate and the time left. When the output is not a terminal nothing is
// drawn and lines pass through as plain lines.
#include <QElapsedTimer>
#include <QString>

#include <cstdio>

namespace platform {

// The line's text: "label  done/total  rate  剩余 m:ss" ("剩余 h:mm:ss" from an hour on).
// With `bytes` the figures are sizes (KB, MB, GB) and the rate is per second in the same
// units; otherwise counts and "N/秒". Rate and time left are left out until `seconds` is
// above zero and something is done; the time left is left out when the total is unknown
// (total <= 0).
QString progressText(const QString& label, qint64 done, qint64 total, double seconds, bool bytes);

class ProgressLine {
public:
    // Draws on `out` only when it is a terminal (or when `terminal` says so).
    ProgressLine(const QString& label, bool bytes, std::FILE* out = stdout);
    ProgressLine(const QString& label, bool bytes, std::FILE* out, bool terminal);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    bool drawing() const { return m_terminal; }
    // Sets the figures; the line is redrawn at most every 100 ms, and always at the end.
    void update(qint64 done, qint64 total);
    // Prints a line: above the progress line on a terminal, as it is otherwise.
    void print(const QString& line);
    // Ends the progress line (the last figures stay on screen).
    void finish();

private:
    void draw(bool force);

    QString m_label;
    bool m_bytes;
    std::FILE* m_out;
    bool m_terminal;
    QElapsedTimer m_clock;
    qint64 m_lastDraw = -1;
    qint64 m_done = 0;
    qint64 m_total = 0;
    bool m_shown = false;
};

}  // namespace platform
