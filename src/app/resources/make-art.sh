#!/usr/bin/env bash
# Draws the busy notice's progress strip (busy-strip.gif, 208 x 13, eight frames of
# slanted bars that move right) and the default head picture (default-head.png, 40 x 40).
# Run once with ImageMagick; the results are committed beside this script.
set -euo pipefail
cd "$(dirname "$0")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

frames=()
for i in 0 1 2 3 4 5 6 7; do
  draw=""
  # Bars every 16 px, 8 px wide, leaning right; shifted by 2 px per frame.
  for x in $(seq -32 16 224); do
    s=$((x + i * 2))
    draw+="polygon $s,12 $((s + 8)),12 $((s + 14)),0 $((s + 6)),0 "
  done
  convert -size 208x13 xc:'rgb(214,236,246)' \
    -fill 'rgb(0,153,204)' -draw "$draw" \
    -fill none -stroke 'rgb(0,122,163)' -draw 'rectangle 0,0 207,12' \
    "$work/f$i.png"
  frames+=("$work/f$i.png")
done
convert -delay 24 -loop 0 "${frames[@]}" -layers Optimize busy-strip.gif

convert -size 40x40 xc:'rgb(222,229,237)' \
  -fill 'rgb(150,163,181)' -draw 'circle 20,15 20,7' \
  -draw 'ellipse 20,40 15,12 180,360' \
  -fill none -stroke 'rgb(176,188,204)' -draw 'rectangle 0,0 39,39' \
  default-head.png
