#pragma once
// The font of the media windows: "微软雅黑" at a pixel size, with a CJK fallback family
// for systems that lack it.
#include <QFont>

namespace media {
QFont windowFont(int pixelSize);
}
