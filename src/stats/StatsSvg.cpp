/*
 * Turns a Figures record into static HTML: a definition list of headline figures, then inline SVG
 * charts built as strings by three private drawers (vertical bars, horizontal ranked bars and a 7
 * × 24 weekday-by-hour heat map). Each drawer scales bars or shades to its own largest value. That
 * maximum starts at 1, so empty or all-zero data never divides by zero. statsSectionHtml chooses
 * which charts to draw from what the figures hold. overviewHtml opens its own record store on the
 * account's QQ.db, counts messages and then texts, and returns the section with its CSS, or an
 * empty string when either step yields nothing. The two public overview functions only build the
 * request and title for it.
 */
#include "stats/StatsSvg.h"

#include "stats/StatsReport.h"

#include "export/HtmlText.h"
#include "store/Database.h"
#include "store/RecordStore.h"
#include "store/SearchAll.h"

#include <QDate>

#include <algorithm>

namespace stats {
namespace {

using exporting::htmlEscape;

const char* const kBarColour = "#536da5";  // the list's selection colour
// Row d of the heat map is labelled kWeekdays[d], both on the axis and in each cell's tooltip.
const char* const kWeekdays[7] = {"一", "二", "三", "四", "五", "六", "日"};

struct Bar {
    QString label;
    qint64 value = 0;
};

// A vertical bar chart; every `labelEvery`-th label is written under its bar.
QString barChart(const std::vector<Bar>& bars, const QString& caption, int labelEvery)
{
    // Plot area is 720 − 40 − 10 = 670 px wide and 200 − 24 − 30 = 146 px high; the gaps leave
    // room for the caption, the top axis number and the labels under the bars.
    const int width = 720, height = 200, left = 40, bottom = 30, top = 24;
    const int plotW = width - left - 10, plotH = height - top - bottom;
    // Starting at 1 keeps the division below finite when there are no bars or every value is 0;
    // those bars simply get zero height.
    qint64 most = 1;
    for (const Bar& b : bars)
        most = std::max(most, b.value);
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %1 %2\" width=\"%1\" "
                                 "height=\"%2\" role=\"img\"><title>%3</title>")
                      .arg(width)
                      .arg(height)
                      .arg(htmlEscape(caption));
    svg += QStringLiteral("<text x=\"%1\" y=\"16\" class=\"cap\">%2</text>").arg(left).arg(htmlEscape(caption));
    svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" stroke=\"#999\"/>")
               .arg(left)
               .arg(top + plotH)
               .arg(left + plotW);
    // The only value label on the axis: the largest value, written at the top of the plot.
    svg += QStringLiteral("<text x=\"%1\" y=\"%2\" class=\"ax\" text-anchor=\"end\">%3</text>")
               .arg(left - 4)
               .arg(top + 8)
               .arg(most);
    // Each bar gets an equal slot of the plot width; for example 24 hour bars give 670 / 24 ≈ 27.9
    // px each. No bars means step 0, with no division.
    const double step = bars.empty() ? 0 : double(plotW) / double(bars.size());
    for (std::size_t i = 0; i < bars.size(); ++i) {
        // Height is the share of the largest value; a value of 50 against a maximum of 200 gives
        // 0.25 × 146 = 36.5 px, drawn upwards from the baseline.
        const double h = double(bars[i].value) / double(most) * plotH;
        const double x = left + step * double(i);
        // The bar fills the middle 80 % of its slot, offset by 10 %. Its width never drops below
        // 0.5 px, so a very long run of days or months stays visible. The nested <title> gives
        // each bar a hover tooltip of label and value.
        svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"><title>%6：%7</title></rect>")
                   .arg(x + step * 0.1, 0, 'f', 1)
                   .arg(top + plotH - h, 0, 'f', 1)
                   .arg(std::max(step * 0.8, 0.5), 0, 'f', 1)
                   .arg(h, 0, 'f', 1)
                   .arg(QLatin1String(kBarColour), htmlEscape(bars[i].label), QString::number(bars[i].value));
        // With labelEvery 2, bars 0, 2, 4 … get labels; callers pass at least 1, and a value of 0
        // or below would write no labels at all.
        if (labelEvery > 0 && i % std::size_t(labelEvery) == 0)
            svg += QStringLiteral("<text x=\"%1\" y=\"%2\" class=\"ax\" text-anchor=\"middle\">%3</text>")
                       .arg(x + step / 2, 0, 'f', 1)
                       .arg(top + plotH + 16)
                       .arg(htmlEscape(bars[i].label));
    }
    return svg + QStringLiteral("</svg>");
}

// Horizontal bars with their labels, for kinds and rankings.
QString rankChart(const std::vector<Bar>& bars, const QString& caption)
{
    // The height grows with the rows; 10 bars give 26 + 22 × 10 + 6 = 252 px.
    const int rowH = 22, left = 170, width = 720, top = 26;
    const int height = top + rowH * int(bars.size()) + 6;
    qint64 most = 1;
    for (const Bar& b : bars)
        most = std::max(most, b.value);
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %1 %2\" width=\"%1\" "
                                 "height=\"%2\" role=\"img\"><title>%3</title>")
                      .arg(width)
                      .arg(height)
                      .arg(htmlEscape(caption));
    svg += QStringLiteral("<text x=\"4\" y=\"16\" class=\"cap\">%1</text>").arg(htmlEscape(caption));
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const int y = top + rowH * int(i);
        // The largest bar spans 720 − 170 − 70 = 480 px, leaving 70 px to its right for the number
        // written after it.
        const double w = double(bars[i].value) / double(most) * (width - left - 70);
        svg += QStringLiteral("<text x=\"%1\" y=\"%2\" class=\"lb\" text-anchor=\"end\">%3</text>")
                   .arg(left - 6)
                   .arg(y + 15)
                   .arg(htmlEscape(bars[i].label));
        // Widths below 1 px are raised to 1, so a zero count still shows a sliver, and the number
        // after it moves along with the raised width.
        svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"16\" fill=\"%4\"><title>%5：%6</title></rect>")
                   .arg(left)
                   .arg(y + 3)
                   .arg(std::max(w, 1.0), 0, 'f', 1)
                   .arg(QLatin1String(kBarColour), htmlEscape(bars[i].label), QString::number(bars[i].value));
        svg += QStringLiteral("<text x=\"%1\" y=\"%2\" class=\"ax\">%3</text>")
                   .arg(left + std::max(w, 1.0) + 4, 0, 'f', 1)
                   .arg(y + 15)
                   .arg(bars[i].value);
    }
    return svg + QStringLiteral("</svg>");
}

QString heatMap(const Figures& f)
{
    // 24 hour columns and 7 day rows of 26 px cells: 30 + 624 + 10 = 664 px wide and 40 + 182 + 6
    // = 228 px high.
    const int cell = 26, left = 30, top = 40;
    const int width = left + cell * 24 + 10, height = top + cell * 7 + 6;
    qint64 most = 1;
    for (const auto& day : f.byWeekdayHour)
        for (const qint64 n : day)
            most = std::max(most, n);
    const QString caption = QStringLiteral("星期 × 时段");
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %1 %2\" width=\"%1\" "
                                 "height=\"%2\" role=\"img\"><title>%3</title>")
                      .arg(width)
                      .arg(height)
                      .arg(caption);
    svg += QStringLiteral("<text x=\"%1\" y=\"16\" class=\"cap\">%2</text>").arg(left).arg(caption);
    // Hour labels every third column (0, 3 … 21), centred over their cells.
    for (int h = 0; h < 24; h += 3)
        svg += QStringLiteral("<text x=\"%1\" y=\"%2\" class=\"ax\" text-anchor=\"middle\">%3</text>")
                   .arg(left + cell * h + cell / 2)
                   .arg(top - 6)
                   .arg(h);
    for (int d = 0; d < 7; ++d) {
        svg += QStringLiteral("<text x=\"%1\" y=\"%2\" class=\"ax\" text-anchor=\"end\">%3</text>")
                   .arg(left - 6)
                   .arg(top + cell * d + 17)
                   .arg(QString::fromUtf8(kWeekdays[d]));
        for (int h = 0; h < 24; ++h) {
            const qint64 n = f.byWeekdayHour[std::size_t(d)][std::size_t(h)];
            // From near white to the bar colour, by the cell's share of the busiest cell.
            const double s = double(n) / double(most);
            // Each channel moves linearly from 245 towards the bar colour. At s = 0.5 it gives r =
            // int(245 − 81) = 164, g = int(245 − 68) = 177 and b = int(245 − 40) = 205; an empty
            // cell stays rgb(245,245,245).
            const int r = int(245 - s * (245 - 83)), g = int(245 - s * (245 - 109)), b = int(245 - s * (245 - 165));
            // Cells are drawn 2 px smaller than their pitch, leaving a gap between neighbours.
            svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%3\" fill=\"rgb(%4,%5,%6)\">"
                                  "<title>星期%7 %8时：%9</title></rect>")
                       .arg(left + cell * h)
                       .arg(top + cell * d)
                       .arg(cell - 2)
                       .arg(r)
                       .arg(g)
                       .arg(b)
                       .arg(QString::fromUtf8(kWeekdays[d]))
                       .arg(h)
                       .arg(n);
        }
    }
    return svg + QStringLiteral("</svg>");
}

}  // namespace

// The cap, ax and lb classes style the SVG text the drawers write; break-inside keeps a section on
// one printed page where the browser can.
QString statsSectionCss()
{
    return QStringLiteral(
        ".stats{margin:12px 0;padding:10px 14px;border:1px solid #ddd;background:#fafafa;font-family:\"微软雅黑\","
        "\"Noto Sans CJK SC\",sans-serif}.stats h2{font-size:18px;margin:4px 0 8px}.stats dl{display:grid;"
        "grid-template-columns:max-content auto;gap:2px 12px;margin:0 0 8px}.stats dt{color:#666}.stats dd{margin:0}"
        ".stats svg{display:block;max-width:100%;height:auto;margin:8px 0}.stats .cap{font-size:14px;font-weight:bold;"
        "fill:#333}.stats .ax{font-size:11px;fill:#555}.stats .lb{font-size:12px;fill:#333}"
        "@media print{.stats{break-inside:avoid}}");
}

// Labels are literals and are inserted as they are; every value, including names and dates from
// the records, goes through htmlEscape.
QString statsSectionHtml(const Figures& f, const QString& title)
{
    QString html = QStringLiteral("<section class=\"stats\"><h2>%1</h2><dl>").arg(htmlEscape(title));
    auto item = [&html](const QString& label, const QString& value) {
        html += QStringLiteral("<dt>%1</dt><dd>%2</dd>").arg(label, htmlEscape(value));
    };
    item(QStringLiteral("消息总数"), QString::number(f.total));
    item(QStringLiteral("我发出的"), QString::number(f.sent));
    item(QStringLiteral("收到的"), QString::number(f.received));
    item(QStringLiteral("第一条"), f.first.isEmpty() ? QStringLiteral("无") : f.first);
    item(QStringLiteral("最后一条"), f.last.isEmpty() ? QStringLiteral("无") : f.last);
    item(QStringLiteral("最忙的一天"), busiestDayText(f));
    item(QStringLiteral("最长连续聊天"), daySpanText(f.longestStreak));
    item(QStringLiteral("最长沉默"), daySpanText(f.longestSilence));
    html += QStringLiteral("</dl>");
    // Without counted days there is no span to chart. Stopping here also keeps firstKey() and
    // lastKey() from being called on an empty map.
    if (f.total == 0 || f.byDay.isEmpty())
        return html + QStringLiteral("</section>");

    // Months, or days for a short span, every month or day shown even when it has none.
    std::vector<Bar> time;
    // The keys are yyyy-MM-dd strings in an ordered map, so the first and last keys are also the
    // earliest and latest days.
    const QDate firstDay = QDate::fromString(f.byDay.firstKey(), QStringLiteral("yyyy-MM-dd"));
    const QDate lastDay = QDate::fromString(f.byDay.lastKey(), QStringLiteral("yyyy-MM-dd"));
    // A span of under 92 days gets one bar per day, with days without messages filled in as 0. For
    // example, Jan 1 to Mar 31 gives 90 bars, labelled every 90 / 8 = 11th bar.
    if (firstDay.daysTo(lastDay) < 92) {
        for (QDate d = firstDay; d <= lastDay; d = d.addDays(1)) {
            const QString key = d.toString(QStringLiteral("yyyy-MM-dd"));
            time.push_back({key, f.byDay.value(key)});
        }
        html += barChart(time, QStringLiteral("每天消息数"), std::max(1, int(time.size()) / 8));
    } else {
        // Every month between, unless damaged times spread them over centuries: then those with messages.
        if (firstDay.daysTo(lastDay) > 100 * 366) {
            for (auto it = f.byMonth.constBegin(); it != f.byMonth.constEnd(); ++it)
                time.push_back({it.key(), it.value()});
        } else {
            // Starting on the first of the first month and testing m <= lastDay includes the last
            // month even when lastDay falls mid-month.
            for (QDate m(firstDay.year(), firstDay.month(), 1); m <= lastDay; m = m.addMonths(1)) {
                const QString key = m.toString(QStringLiteral("yyyy-MM"));
                time.push_back({key, f.byMonth.value(key)});
            }
        }
        html += barChart(time, QStringLiteral("每月消息数"), std::max(1, int(time.size()) / 8));
    }
    std::vector<Bar> hours;
    for (int h = 0; h < 24; ++h)
        hours.push_back({QString::number(h), f.byHour[std::size_t(h)]});
    // 24 hour bars, labelled on even hours.
    html += barChart(hours, QStringLiteral("每个时段的消息数"), 2);
    html += heatMap(f);
    std::vector<Bar> kinds;
    for (const Counted& k : f.byKind)
        kinds.push_back({k.label, k.count});
    html += rankChart(kinds, QStringLiteral("消息类型"));
    // Each ranking is drawn only when it has entries, and in the order the figures give. Only the
    // word list is capped here, at 20.
    if (!f.top.empty()) {
        std::vector<Bar> top;
        for (const RankedConversation& c : f.top)
            top.push_back({c.name, c.count});
        html += rankChart(top, QStringLiteral("聊得最多"));
    }
    if (!f.members.empty()) {
        std::vector<Bar> members;
        for (const RankedConversation& m : f.members)
            members.push_back({m.name, m.count});
        html += rankChart(members, QStringLiteral("发言最多的成员"));
    }
    if (!f.faces.empty()) {
        std::vector<Bar> faces;
        for (const Counted& c : f.faces)
            faces.push_back({c.label, c.count});
        html += rankChart(faces, QStringLiteral("常用表情"));
    }
    if (!f.words.empty()) {
        std::vector<Bar> words;
        for (std::size_t i = 0; i < f.words.size() && i < 20; ++i)
            words.push_back({f.words[i].label, f.words[i].count});
        html += rankChart(words, QStringLiteral("常用词"));
    }
    return html + QStringLiteral("</section>");
}

namespace {

// Works on a RecordStore of its own, opened on the account folder's QQ.db. Conversation names are
// looked up only for the whole account, where the top-conversation ranking needs them. Texts are
// counted only after messages were found; if text counting fails, the message figures are dropped
// too and the result is empty.
QString overviewHtml(const store::AccountState& account, const StatsRequest& request, const QString& title)
{
    store::RecordStore records;
    QString error;
    // An unopenable database yields an empty string; the error text is not passed on.
    if (!records.UniC1.open(account.accountFolder + QStringLiteral("QQ.db"), &error))
        return QString();
    records.account = account;
    const QHash<QString, QString> names =
        request.scope == Scope::Account ? store::conversationNames(records, account) : QHash<QString, QString>();
    Figures f = countMessages(records.UniC1.handle(), account, request, names);
    // Nothing to draw for a conversation without messages (or without a table of its own).
    if (!f.ok || f.total == 0 || !countTexts(records.UniC1.handle(), account, request, &f))
        return QString();
    // The section carries its own style block, so it can be dropped into any page head.
    return QStringLiteral("<style>") + statsSectionCss() + QStringLiteral("</style>") + statsSectionHtml(f, title);
}

}  // namespace

// Only the range is set on the request; the title gets the range's suffix appended.
QString accountOverviewHtml(const store::AccountState& account, const store::DateRange& range)
{
    StatsRequest request;
    request.range = range;
    return overviewHtml(account, request, QStringLiteral("聊天统计") + range.titleSuffix());
}

QString conversationOverviewHtml(const store::AccountState& account, Scope scope, const QString& code,
                                 const store::DateRange& range, const QString& title)
{
    // The brace list fills the request's scope, code and range in that order.
    return overviewHtml(account, {scope, code, range}, title + range.titleSuffix());
}

}  // namespace stats
