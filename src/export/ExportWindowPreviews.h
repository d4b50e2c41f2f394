#pragma once
// The export window's small previews of the eight page styles, drawn at run time in each
// style's colours: page background, title, and a few messages of both sides.
#include <QPixmap>

namespace exporting {

constexpr int kPreviewWidth = 125;
constexpr int kPreviewHeight = 75;

QPixmap stylePreview(int style);

}  // namespace exporting
