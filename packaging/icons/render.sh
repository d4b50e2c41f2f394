#!/usr/bin/env bash
# Renders chatvane.svg into the committed PNG sizes (run by hand when the artwork changes;
# rsvg-convert is in librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" chatvane.svg -o "chatvane-$size.png"
done
