/*
 * Builds the media windows' font: two families in preference order, at a pixel size.
 */
#include "media/WindowFont.h"

#include <QStringList>

namespace media {

QFont windowFont(int pixelSize)
{
    QFont font;
    font.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(pixelSize);
    return font;
}

}  // namespace media
