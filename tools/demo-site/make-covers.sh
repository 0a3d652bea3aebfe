#!/usr/bin/env bash
# Draws the demo site's sample covers with ImageMagick: one small JPEG per
# title and part of the catalogue, into <data>/covers/<group>/<file>.jpg, and
# copies the catalogue to <data>/catalogue.txt.
# Usage: make-covers.sh CATALOGUE DATA_FOLDER
set -euo pipefail
export LC_ALL=C # file names are made byte by byte, like the site does
catalogue=$1
data=$2
mkdir -p "$data/covers"
cp "$catalogue" "$data/catalogue.txt"

convert=$(command -v convert || true)
[ -n "$convert" ] || { echo "make-covers.sh: ImageMagick's convert is needed" >&2; exit 1; }
# A font for the titles when fontconfig knows one; plain art otherwise.
font=$(fc-match -f '%{file}' 'DejaVu Sans:bold' 2>/dev/null || true)
textargs=()

# The file name the site uses: the title in lower case, every other
# character than a letter or digit as "_", then "-" and the part.
slug() { printf '%s' "$1" | tr 'A-Z' 'a-z' | sed 's/[^a-z0-9]/_/g'; }

# Two colours from the title, so every cover looks different.
colours() {
  local sum
  sum=$(printf '%s' "$1" | md5sum | cut -c1-12)
  echo "#${sum:0:6} #${sum:6:6}"
}

while IFS= read -r line; do
  case "$line" in ''|'#'*) continue ;; esac
  group=$(echo "$line" | cut -d'|' -f1 | xargs)
  title=$(echo "$line" | cut -d'|' -f2 | sed 's/^ *//; s/ *$//')
  parts=$(echo "$line" | cut -d'|' -f3)
  mkdir -p "$data/covers/$group"
  read -r c1 c2 <<<"$(colours "$group $title")"
  for part in $parts; do
    out="$data/covers/$group/$(slug "$title")-$part.jpg"
    case "$part" in
      front|back|inside) size=240x240 ;;
      inlay) size=320x240 ;;
      *) size=200x200 ;;
    esac
    # Handheld cartridges are tiny: their covers are a few hundred bytes, so
    # the site states their size in bytes rather than kilobytes.
    if [ "$group" = gba ]; then
      "$convert" -size 40x40 "gradient:$c1-$c2" -quality 40 -strip "$out"
      continue
    fi
    label="$title"
    [ "$part" = front ] || label="$title ($part)"
    textargs=()
    if [ -n "$font" ] && [ -f "$font" ]; then
      textargs=(-font "$font" -fill white -stroke '#00000080' -gravity south -pointsize 16
                -annotate +0+14 "$label" -gravity north -pointsize 12 -annotate +0+8 "$group")
    fi
    case "$part" in
      cd|cd2|cd3|cd4)
        # A disc label: a round print with a hole.
        "$convert" -size "$size" xc:white -fill "radial-gradient:$c1-$c2" \
          \( -size "$size" "radial-gradient:$c1-$c2" \) -compose over -composite \
          -fill none -stroke '#ffffff' -strokewidth 3 -draw "circle 100,100 100,4" \
          -fill white -stroke '#999999' -draw "circle 100,100 100,82" \
          "${textargs[@]}" -quality 80 "$out" ;;
      *)
        "$convert" -size "$size" "gradient:$c1-$c2" \
          -fill '#ffffff30' -draw "rectangle 16,16 $((${size%x*} - 16)),64" \
          -fill '#00000040' -draw "circle $((${size%x*} / 2)),130 $((${size%x*} / 2)),180" \
          "${textargs[@]}" -quality 82 "$out" ;;
    esac
  done
done <"$catalogue"
