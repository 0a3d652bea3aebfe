#!/usr/bin/env bash
# Renders the hicolor PNG icons from the SVG drawings with rsvg-convert
# (package librsvg2-bin). The 16 pixel icon has a drawing of its own, made
# for the pixel grid; the others are reduced from the scalable one.
# Usage: desktop/draw-icons.sh      (writes desktop/icons/sleevefind-<size>.png)
set -euo pipefail
cd "$(dirname "$0")/icons"
command -v rsvg-convert >/dev/null || { echo "draw-icons: rsvg-convert missing (package librsvg2-bin)" >&2; exit 1; }
rsvg-convert -w 16 -h 16 sleevefind-16.svg -o sleevefind-16.png
for size in 32 48 64 128 256; do
  rsvg-convert -w $size -h $size sleevefind.svg -o sleevefind-$size.png
done
# Smaller files: no metadata, and the same pixels.
for f in sleevefind-*.png; do
  convert "$f" -strip -define png:color-type=6 -define png:compression-level=9 "$f"
done
echo "icons drawn"
