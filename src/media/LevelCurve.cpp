/*
 * Draws one vertical line per level word. The low 16 bits reach up from the middle row and the
 * high 16 bits reach down from it.
 */
#include "media/LevelCurve.h"

#include <QPainter>

namespace media {
namespace {
// Part of `mid` for a level of 0..32768.
int reach(std::uint32_t level, int mid)
{
    // This also covers the 0xFFFF halves of the 0xFFFFFFFF ended answer. For example, level 16384
    // with `mid` 50 reaches 25 rows.
    if (level > 32768)
        return 0;
    return int(double(level) / 32768.0 * mid);
}
}  // namespace

QImage drawLevelPicture(const std::vector<std::uint32_t>& levels, int height)
{
    if (levels.empty() || height <= 0)
        return QImage();
    QImage picture(int(levels.size()), height, QImage::Format_RGB32);
    picture.fill(Qt::black);
    const int mid = height / 2;
    QPainter painter(&picture);
    painter.setPen(QColor(0, 255, 0));
    for (size_t i = 0; i < levels.size(); ++i) {
        const int top = mid - reach(levels[i] & 0xFFFF, mid);
        const int bottom = mid + reach(levels[i] >> 16, mid);
        painter.drawLine(int(i), top, int(i), bottom);
    }
    return picture;
}

}  // namespace media
