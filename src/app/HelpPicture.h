#pragma once
// Where things lie on the help picture. The picture is drawn by the art maker in
// resources/ and the help window puts Shape1 and the download link over it, so both take
// their places from here.
#include <QPoint>
#include <QRect>
#include <QSize>

namespace app::helppicture {

inline constexpr QSize kSize(756, 871);
// The highlighted first line (the way in for every phone); Shape1 lies over exactly this
// box, hidden.
inline constexpr QRect kOneKeyLine(32, 98, 697, 33);
// The one-key transfer line below it.
inline constexpr QRect kTransferLine(32, 131, 697, 24);
// The line about copying by hand with a file tool, and where "（点击下载）" sits at its end.
inline constexpr QRect kManualCopyLine(32, 156, 697, 33);
inline constexpr QPoint kDownloadLinkPos(418, 162);

}  // namespace app::helppicture
