/*
 * Draws the export window's small style previews. paletteOf turns a style number into six colours.
 * stylePreview fills a kPreviewWidth × kPreviewHeight pixmap with the background, then draws a
 * two-bar title and four message rows whose shape depends on the style: bubbles for 3, a time line
 * for 6, log lines for 8, and cards for the rest. Rows alternate between the peer's and one's own
 * colour, starting with the peer's, and textLine's thin bars stand in for every line of text.
 */
#include "export/ExportWindowPreviews.h"

#include <QPainter>

namespace exporting {
namespace {

// background fills the whole pixmap, card sits behind each message, text colours the grey bars,
// mine and peer mark the two sides, and accent colours only the title bar.
struct Palette {
    QColor background, card, text, mine, peer, accent;
};

// The colours of the service's page styles 1 … 8.
Palette paletteOf(int style)
{
    // Style 1 and any number outside 2 … 8 (0, 9 or negative) get the default palette.
    switch (style) {
    case 2:
        return {"#0f1115", "#181b22", "#8b93a1", "#5bd08a", "#82a7ff", "#6d8ef7"};
    case 3:
        return {"#ededed", "#ffffff", "#9a9a9a", "#95ec69", "#ffffff", "#07c160"};
    case 4:
        return {"#ffffff", "#fafbfc", "#9ca3af", "#2563eb", "#6b7280", "#2563eb"};
    case 5:
        return {"#efe6d2", "#fbf6ea", "#8a7a66", "#8c3b1e", "#2f5d50", "#a0522d"};
    case 6:
        return {"#f7f8fa", "#ffffff", "#9ca3af", "#0e9f6e", "#7c3aed", "#7c3aed"};
    case 7:
        return {"#fff0f4", "#ffffff", "#a07a8c", "#d6336c", "#7048e8", "#e64980"};
    case 8:
        return {"#0c0f0a", "#0c0f0a", "#6f8f6a", "#facc15", "#38bdf8", "#4ade80"};
    default:
        return {"#f4f6f9", "#ffffff", "#9ca3af", "#22a06b", "#3b82f6", "#3b82f6"};
    }
}

// A line of "text": a rounded bar of the given width.
void textLine(QPainter& p, int x, int y, int width, const QColor& colour)
{
    // Leaves the painter with no pen and `colour` as the brush, so a caller that draws an outline
    // sets its pen again before the next shape.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // A bar 2.5 high with corner radius 1, so it reads as a line of text at this size.
    p.drawRoundedRect(QRectF(x, y, width, 2.5), 1, 1);
}

}  // namespace

QPixmap stylePreview(int style)
{
    const Palette c = paletteOf(style);
    QPixmap pixmap(kPreviewWidth, kPreviewHeight);
    pixmap.fill(c.background);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    // The centred title: a 48-wide bar at 38 and a 28-wide bar at 48 both have their centre at 62,
    // the middle of the 125-wide preview.
    const bool centredTitle = style == 3 || style == 7;
    textLine(p, centredTitle ? 38 : 8, 6, 48, c.accent);
    textLine(p, centredTitle ? 48 : 8, 12, 28, c.text);

    // Row i uses widths[i]; style 8's second line uses widths[3 - i] / 2, e.g. 58 / 2 = 29 for row
    // 0.
    const int widths[] = {70, 46, 84, 58};
    for (int i = 0; i < 4; ++i) {
        // Rows 0 and 2 are the peer's, rows 1 and 3 one's own.
        const bool mine = i % 2 == 1;
        const QColor side = mine ? c.mine : c.peer;
        // y is 20, 33, 46 and 59; the last row ends at 70, inside the height of 75.
        const int y = 20 + i * 13;
        switch (style) {
        case 3: {  // bubbles, mine on the right
            // The conversion to int truncates: 70, 46, 84 and 58 become 56, 36, 67 and 46. One's
            // own bubble is right-aligned, e.g. w = 36 gives x = 125 − 8 − 36 = 81.
            const int w = widths[i] * 0.8;
            const QRectF r(mine ? kPreviewWidth - 8 - w : 8, y, w, 10);
            p.setPen(QPen(QColor("#d6d6d6"), 0.5));
            p.setBrush(side);
            p.drawRoundedRect(r, 3, 3);
            // Insets the text by 4 on each side of the bubble.
            textLine(p, int(r.x()) + 4, y + 4, w - 8, c.text);
            break;
        }
        case 6: {  // a time line with a dot for each message
            p.setPen(QPen(QColor("#d9dde5"), 1.5));
            // Runs from y − 2 to y + 12. The next row's segment starts at y + 11, so the segments
            // overlap into one unbroken line.
            p.drawLine(QPointF(11, y - 2), QPointF(11, y + 12));
            p.setPen(Qt::NoPen);
            p.setBrush(side);
            p.drawEllipse(QPointF(11, y + 5), 2.5, 2.5);
            p.setBrush(c.card);
            // The card spans 19 … 117, ending at the same right margin of 8 as the other styles.
            p.drawRoundedRect(QRectF(19, y, 98, 11), 2, 2);
            textLine(p, 23, y + 2, 30, side);
            textLine(p, 23, y + 6, widths[i], c.text);
            break;
        }
        case 8: {  // a terminal log line
            textLine(p, 8, y + 2, 22, side);
            textLine(p, 34, y + 2, widths[i], c.text);
            textLine(p, 34, y + 7, widths[3 - i] / 2, c.text);
            break;
        }
        default: {  // cards with a coloured edge for each side
            // Corner radius 5 for style 7, square corners for style 4 (which also gets a thin
            // border), and 2 otherwise.
            const int radius = style == 7 ? 5 : style == 4 ? 0 : 2;
            p.setPen(style == 4 ? QPen(QColor("#e5e7eb"), 0.5) : Qt::NoPen);
            p.setBrush(c.card);
            p.drawRoundedRect(QRectF(8, y, 109, 11), radius, radius);
            p.setPen(Qt::NoPen);
            p.setBrush(side);
            // The side's 2-wide edge is drawn after the card, over its left side, with no pen so
            // that it has no outline.
            p.drawRect(QRectF(8, y, 2, 11));
            textLine(p, 13, y + 2, 28, side);
            textLine(p, 13, y + 6, widths[i], c.text);
            break;
        }
        }
    }
    return pixmap;
}

}  // namespace exporting
