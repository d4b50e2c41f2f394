/*
 * Draws a 7×24 grid of counts, days by hours, shading each cell by its count relative to the
 * largest one. setCounts copies the table and schedules a repaint. paintEvent recomputes the cell
 * sizes from the current widget size on every paint, so the grid stretches with the widget.
 */
#include "stats/HeatMapWidget.h"

#include <QPainter>

#include <algorithm>

namespace stats {

HeatMapWidget::HeatMapWidget(QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(230);
    // The paint fills the whole widget white first, so Qt need not clear the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void HeatMapWidget::setCounts(const std::array<std::array<qint64, 24>, 7>& counts)
{
    m_counts = counts;
    update();
}

void HeatMapWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    static const char* const days[7] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
    const int left = 44, top = 44, right = 10, bottom = 8;
    const double cellW = double(width() - left - right) / 24.0;
    const double cellH = double(height() - top - bottom) / 7.0;
    // Starts at 1 so an all-zero table divides by 1 and every cell stays near white.
    qint64 most = 1;
    for (const auto& day : m_counts)
        most = std::max(most, *std::max_element(day.begin(), day.end()));
    QFont caption = font();
    caption.setBold(true);
    caption.setPixelSize(14);
    p.setFont(caption);
    p.setPen(QColor(51, 51, 51));
    p.drawText(QRect(0, 2, width(), 22), Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("星期 × 时段"));
    QFont small = font();
    small.setPixelSize(11);
    p.setFont(small);
    p.setPen(QColor(85, 85, 85));
    // Labels every second hour: 0, 2, …, 22.
    for (int h = 0; h < 24; h += 2)
        p.drawText(QRectF(left + cellW * h, top - 18, cellW, 16), Qt::AlignCenter, QString::number(h));
    for (int d = 0; d < 7; ++d) {
        p.setPen(QColor(85, 85, 85));
        p.drawText(QRectF(0, top + cellH * d, left - 6, cellH), Qt::AlignRight | Qt::AlignVCenter,
                   QString::fromUtf8(days[d]));
        for (int h = 0; h < 24; ++h) {
            // From near white to the list's selection colour.
            const double s = double(m_counts[std::size_t(d)][std::size_t(h)]) / double(most);
            // s=0 gives (245,245,245), s=1 gives (83,109,165), and s=0.5 gives (164,177,205).
            const QColor c(int(245 - s * (245 - 83)), int(245 - s * (245 - 109)), int(245 - s * (245 - 165)));
            // The 1-pixel inset leaves a white gap between cells.
            p.fillRect(QRectF(left + cellW * h + 1, top + cellH * d + 1, cellW - 2, cellH - 2), c);
        }
    }
}

}  // namespace stats
