#!/usr/bin/env bash
# Draws the 245 x 45 banner that the default update file names (adpic), and writes it to
# service/assets/chatvane_banner.png. Run once when the artwork changes; the file is committed.
# Needs ImageMagick and the Noto CJK fonts.
#
# The viewer keeps a downloaded banner only when its bytes contain "[UpdateInfo]", so the
# picture carries that text in a PNG text chunk.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$here/../assets/chatvane_banner.png}"
bold=/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc
regular=/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc

convert -size 245x45 gradient:'#1f6feb-#37b3a4' -rotate 90 -resize 245x45\! \
  -fill '#ffffff22' -stroke none -draw "circle 222,8 250,8" -draw "circle 200,52 222,52" \
  -fill '#ffffff' -stroke '#0b3d7a' -strokewidth 1.5 \
  -draw "roundrectangle 9,9 37,31 7,7" -draw "polygon 14,30 14,39 23,30" \
  -stroke none -fill '#1f6feb' -draw "circle 16,20 18,20" -draw "circle 23,20 25,20" -draw "circle 30,20 32,20" \
  -fill '#ffd23f' -draw "polygon 37,6 44,9 37,12" -stroke '#ffd23f' -strokewidth 1.5 -draw "line 37,6 37,14" \
  -stroke none -fill '#ffffff' -font "$bold" -pointsize 15 -annotate +50+21 'Chatvane 聊天记录' \
  -fill '#e6f4ff' -font "$regular" -pointsize 10.5 -annotate +51+37 '浏览 · 搜索 · 导出网页，点此访问主页 ›' \
  -alpha off -depth 8 -define png:exclude-chunk=date,time,bKGD -set comment '[UpdateInfo] Chatvane banner' "PNG:$out"
grep -q -a '\[UpdateInfo\]' "$out" || { echo "banner lacks the [UpdateInfo] text chunk" >&2; exit 1; }
echo "wrote $out"
