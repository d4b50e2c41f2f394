#pragma once
// Where things lie on the help picture. The picture is drawn by the art maker in
// resources/ and the help window puts Shape1 and the download link over it, so both take
// their places from here.
#include <QPoint>
#include <QRect>
#include <QSize>

namespace app::helppicture {

inline constexpr QSize kSize(756, 871);
// The one-key transfer line; Shape1 covers exactly this box until the update file
// switches the feature on.
inline constexpr QRect kOneKeyLine(32, 98, 697, 33);
// The line about copying by hand with a file tool, and where "（点击下载）" sits at its end.
inline constexpr QRect kManualCopyLine(32, 134, 697, 33);
inline constexpr QPoint kDownloadLinkPos(472, 140);

}  // namespace app::helppicture
