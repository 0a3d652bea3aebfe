#!/usr/bin/env bash
# Draws the program's built-in pictures and the language flags with
# ImageMagick. Each picture is drawn at four times its size and reduced
# with a box filter, which gives clean anti-aliased edges at 16 pixels.
# Usage: assets/draw-pictures.sh      (writes assets/pictures/*.png, assets/images/*.png)
set -euo pipefail
cd "$(dirname "$0")"
out=pictures
flags=images
mkdir -p "$out" "$flags"

# reduce SIZE FILE: the picture on the stack reduced to SIZE; with twice=1 a
# NAME@2x.png of double size is written beside it, for scaled screens.
twice=0
reduce() {
  local geometry=$1 file=$2
  local w=${geometry%x*} h=${geometry#*x}
  local args=()
  if [ "$twice" = 1 ]; then
    args=(\( +clone -filter Box -resize $((w * 2))x$((h * 2)) -strip -define png:color-type=6
          -write "${file%.png}@2x.png" +delete \))
  fi
  args+=(-filter Box -resize "$geometry" -strip -define png:color-type=6 "$file")
  printf '%s\n' "${args[@]}"
}

# small NAME SIZE DRAW...: a SIZE x SIZE picture drawn on a 4x canvas.
small() {
  local name=$1 size=$2; shift 2
  local big=$((size * 4))
  local tail=()
  mapfile -t tail < <(reduce ${size}x${size} "$out/$name.png")
  convert -size ${big}x${big} xc:none "$@" "${tail[@]}"
}

# --- 16 x 16 -----------------------------------------------------------------
# 7: a tree item: a small grey arrow head.
small tree-item 16 -fill '#77767b' -draw "polygon 20,14 44,32 20,50"
# 8: the selected tree item: the same, blue and larger.
small tree-item-selected 16 -fill '#1c71d8' -stroke '#1a5fb4' -strokewidth 2 -draw "polygon 16,10 50,32 16,54"
# 9: a plug-in: a green puzzle piece with a knob on top and one on the right.
small plugin 16 -fill '#26a269' -draw "rectangle 6,20 50,60" -draw "circle 28,15 28,5" -draw "circle 55,40 65,40" \
  -fill '#57e389' -draw "rectangle 9,23 47,57" -draw "circle 28,15 28,8" -draw "circle 55,40 62,40"
# 10: a disc.
small disc 16 -fill '#deddda' -stroke '#77767b' -strokewidth 3 -draw "circle 32,32 32,4" \
  -fill none -stroke '#99c1f1' -strokewidth 5 -draw "arc 12,12 52,52 200,260" \
  -stroke '#f9f06b' -draw "arc 12,12 52,52 20,80" \
  -fill '#ffffff' -stroke '#77767b' -strokewidth 3 -draw "circle 32,32 32,24"
# 11, 12: a closed and an opened group (used when the theme has no folder pictures).
small folder-closed 16 -fill '#e5a50a' -stroke '#986a44' -strokewidth 2 \
  -draw "path 'M 4,14 L 24,14 L 30,20 L 60,20 L 60,54 L 4,54 Z'" \
  -fill '#f8e45c' -draw "path 'M 4,26 L 60,26 L 60,54 L 4,54 Z'"
small folder-open 16 -fill '#e5a50a' -stroke '#986a44' -strokewidth 2 \
  -draw "path 'M 4,14 L 24,14 L 30,20 L 54,20 L 54,54 L 4,54 Z'" \
  -fill '#f8e45c' -draw "path 'M 14,30 L 62,30 L 52,54 L 4,54 Z'"
# 13: help: a blue disc with a question mark.
small help 16 -fill '#3584e4' -stroke '#1a5fb4' -strokewidth 3 -draw "circle 32,32 32,4" \
  -fill white -stroke none -font DejaVu-Sans-Bold -pointsize 44 -gravity center -annotate +0+2 '?'
# 14: the network: a globe.
small network 16 -fill '#62a0ea' -stroke '#1a5fb4' -strokewidth 3 -draw "circle 32,32 32,5" \
  -fill none -stroke '#ffffff' -strokewidth 2.5 -draw "ellipse 32,32 12,26 0,360" \
  -draw "line 7,32 57,32" -draw "line 32,6 32,58" \
  -draw "path 'M 11,19 Q 32,25 53,19'" -draw "path 'M 11,45 Q 32,39 53,45'"
# 15: messages: a speech bubble.
small messages 16 -fill '#ffffff' -stroke '#77767b' -strokewidth 3 \
  -draw "roundrectangle 4,8 60,44 10,10" -draw "polygon 16,43 14,58 30,43" \
  -stroke none -fill '#ffffff' -draw "rectangle 17,40 28,45" \
  -stroke '#3584e4' -strokewidth 3.5 -draw "line 14,20 50,20" -draw "line 14,32 40,32"
# 16: a cover: a sleeve with a disc sliding out.
small cover 16 -fill '#deddda' -stroke '#77767b' -strokewidth 2 -draw "circle 40,32 40,8" \
  -fill '#ffffff' -draw "circle 40,32 40,26" \
  -fill '#3584e4' -stroke '#1a5fb4' -strokewidth 2 -draw "rectangle 4,6 40,58" \
  -fill '#99c1f1' -stroke none -draw "rectangle 10,12 34,34"
# 17: a file: a page with a folded corner (used when the theme has none).
small file 16 -fill '#ffffff' -stroke '#77767b' -strokewidth 3 \
  -draw "path 'M 12,4 L 40,4 L 54,18 L 54,60 L 12,60 Z'" \
  -fill '#deddda' -draw "path 'M 40,4 L 40,18 L 54,18'" \
  -stroke '#9a9996' -strokewidth 3 -draw "line 20,30 46,30" -draw "line 20,40 46,40" -draw "line 20,50 40,50"
# 18: update: a green disc with an arrow pointing down.
small update 16 -fill '#2ec27e' -stroke '#26a269' -strokewidth 3 -draw "circle 32,32 32,4" \
  -fill white -stroke none -draw "polygon 26,14 38,14 38,32 47,32 32,50 17,32 26,32"
# 19: configuration: a gear.
gear=$(python3 - <<'PY'
import math
pts = []
for i in range(8):
    a = i * math.pi / 4
    for da, r in ((-0.22, 22), (-0.14, 29), (0.14, 29), (0.22, 22)):
        pts.append((32 + r * math.cos(a + da), 32 + r * math.sin(a + da)))
# the rim between the teeth
out = []
for i in range(8):
    a = i * math.pi / 4
    for da, r in ((-0.24, 22), (-0.16, 29.5), (0.16, 29.5), (0.24, 22)):
        out.append("%.1f,%.1f" % (32 + r * math.cos(a + da), 32 + r * math.sin(a + da)))
    for k in range(1, 4):
        b = a + 0.24 + k * (math.pi / 4 - 0.48) / 4
        out.append("%.1f,%.1f" % (32 + 22 * math.cos(b), 32 + 22 * math.sin(b)))
print(" ".join(out))
PY
)
small configuration 16 -fill '#9a9996' -stroke '#5e5c64' -strokewidth 2.5 -draw "polygon $gear" \
  -fill '#ffffff' -draw "circle 32,32 32,23"
# 20: search: a magnifier.
small search 16 -fill none -stroke '#5e5c64' -strokewidth 9 -draw "line 38,38 56,56" \
  -fill '#c0dcf8' -stroke '#3d3846' -strokewidth 5 -draw "circle 26,26 26,8"
# 21: the login: a key.
small login 16 -fill '#f6d32d' -stroke '#9c6e03' -strokewidth 2.5 -draw "circle 20,32 20,16" \
  -draw "path 'M 30,28 L 60,28 L 60,36 L 54,36 L 54,44 L 48,44 L 48,36 L 30,36 Z'" \
  -fill '#9c6e03' -stroke none -draw "circle 16,32 16,28"

# The larger pictures below also get a double-size drawing.
twice=1

# --- 21 x 21: the cancel button -------------------------------------------------
cancel() {
  local name=$1 fill=$2 edge=$3 cross=$4 shift=$5
  local s=$((84 + 0))
  local tail=()
  mapfile -t tail < <(reduce 21x21 "$out/$name.png")
  convert -size ${s}x${s} xc:none \
    -fill "$fill" -stroke "$edge" -strokewidth 4 -draw "roundrectangle 4,4 79,79 16,16" \
    -stroke "$cross" -strokewidth 10 \
    -draw "line $((26 + shift)),$((26 + shift)) $((58 + shift)),$((58 + shift))" \
    -draw "line $((58 + shift)),$((26 + shift)) $((26 + shift)),$((58 + shift))" \
    "${tail[@]}"
}
cancel cancel-normal '#f6f5f4' '#9a9996' '#5e5c64' 0
cancel cancel-pressed '#a51d2d' '#7a1520' '#f6f5f4' 2
cancel cancel-hover '#e01b24' '#a51d2d' '#ffffff' 0

# --- 32 x 32 --------------------------------------------------------------------
# The program: a blue sleeve, a disc half out of it and a magnifier. (The
# window icon: the window manager scales it, so it needs no larger drawing.)
twice=0
small program 32 \
  -fill '#deddda' -stroke '#5e5c64' -strokewidth 3 -draw "circle 78,52 78,8" \
  -fill none -stroke '#c0bfbc' -strokewidth 3 -draw "circle 78,52 78,24" \
  -fill '#ffffff' -stroke '#5e5c64' -strokewidth 3 -draw "circle 78,52 78,42" \
  -fill '#3584e4' -stroke '#1a5fb4' -strokewidth 4 -draw "roundrectangle 8,8 84,96 6,6" \
  -fill '#99c1f1' -stroke none -draw "rectangle 20,20 72,60" \
  -fill '#ffffff' -draw "rectangle 20,68 60,74" -draw "rectangle 20,80 50,84" \
  -fill none -stroke '#3d3846' -strokewidth 14 -draw "line 96,96 120,120" \
  -fill '#c0dcf8' -stroke '#3d3846' -strokewidth 8 -draw "circle 82,82 82,60"

# The four message pictures.
twice=1
small msg-error 32 -fill '#e01b24' -stroke '#a51d2d' -strokewidth 5 -draw "circle 64,64 64,8" \
  -stroke white -strokewidth 14 -draw "line 44,44 84,84" -draw "line 84,44 44,84"
small msg-question 32 -fill '#3584e4' -stroke '#1a5fb4' -strokewidth 5 -draw "circle 64,64 64,8" \
  -fill white -stroke none -font DejaVu-Sans-Bold -pointsize 84 -gravity center -annotate +0+4 '?'
small msg-warning 32 -fill '#f6d32d' -stroke '#c64600' -strokewidth 6 \
  -draw "path 'M 64,10 L 122,114 L 6,114 Z'" \
  -fill '#3d3846' -stroke none -draw "roundrectangle 58,40 70,86 5,5" -draw "circle 64,100 64,93"
small msg-information 32 -fill '#3584e4' -stroke '#1a5fb4' -strokewidth 5 -draw "circle 64,64 64,8" \
  -fill white -stroke none -draw "circle 64,36 64,27" -draw "roundrectangle 56,52 72,102 4,4"

# --- the splash: 386 x 99, transparent around the artwork ---------------------
# The splash window writes "V. 2.3.4" at (108, 70) of the picture; that stays free.
mapfile -t tail < <(reduce 386x99 "$out/splash.png")
convert -size 1544x396 xc:none \
  -fill '#deddda' -stroke '#5e5c64' -strokewidth 8 -draw "circle 290,196 290,48" \
  -fill none -stroke '#c0bfbc' -strokewidth 4 -draw "circle 290,196 290,80" -draw "circle 290,196 290,110" \
  -fill '#ffffff' -stroke '#5e5c64' -strokewidth 8 -draw "circle 290,196 290,166" \
  -fill '#3584e4' -stroke '#1a5fb4' -strokewidth 12 -draw "roundrectangle 16,40 260,356 20,20" \
  -fill '#99c1f1' -stroke none -draw "rectangle 48,72 228,232" \
  -fill '#62a0ea' -draw "circle 138,152 138,104" \
  -fill '#ffffff' -draw "rectangle 48,262 200,280" -draw "rectangle 48,304 160,320" \
  -font DejaVu-Sans-Bold -pointsize 160 -fill '#63452c' -stroke none -annotate +470+180 'SleeveFind' \
  -font DejaVu-Sans -pointsize 56 -fill '#865e3c' -annotate +920+340 "Vesko's Sleeve Finder" \
  "${tail[@]}"

# --- flags (20 x 14) ------------------------------------------------------------
flag() { convert -size 160x112 xc:none "${@:2}" -filter Box -resize 20x14 -strip -define png:color-type=6 "$flags/$1.png"; }
flag nl -fill '#ae1c28' -draw "rectangle 0,0 159,37" -fill '#ffffff' -draw "rectangle 0,37 159,74" \
  -fill '#21468b' -draw "rectangle 0,74 159,111"
flag de -fill '#000000' -draw "rectangle 0,0 159,37" -fill '#dd0000' -draw "rectangle 0,37 159,74" \
  -fill '#ffce00' -draw "rectangle 0,74 159,111"
# English: the Union flag.
flag en -fill '#012169' -draw "rectangle 0,0 159,111" \
  -stroke '#ffffff' -strokewidth 22 -draw "line 0,0 159,111" -draw "line 159,0 0,111" \
  -stroke '#c8102e' -strokewidth 8 -draw "line 0,0 159,111" -draw "line 159,0 0,111" \
  -stroke none -fill '#ffffff' -draw "rectangle 0,38 159,73" -draw "rectangle 62,0 97,111" \
  -fill '#c8102e' -draw "rectangle 0,45 159,66" -draw "rectangle 69,0 90,111"
echo "pictures drawn"
