#!/usr/bin/env bash
# Draws the pictures of the demo site's music and encyclopedia services with
# ImageMagick, from services.txt:
#   <data>/services/caa/<mbid>-<n>.jpg           the n-th image of a release's listing
#   <data>/services/caa/<mbid>-<n>-<size>.jpg    its 250, 500 and 1200 thumbnails
#   <data>/services/wiki/<pageid>.jpg            an article's image, at its stated size
#   <data>/services/wiki/<pageid>-thumb.jpg      its 500 px thumbnail, when it is larger
# and copies the file to <data>/services.txt. Every picture differs from every
# other (colours from its name, its type written on it), so comparing saved
# files byte for byte tells which one was fetched.
# Usage: make-service-art.sh SERVICES DATA_FOLDER
set -euo pipefail
export LC_ALL=C.UTF-8
services=$1
data=$2
mkdir -p "$data/services/caa" "$data/services/wiki"
cp "$services" "$data/services.txt"

command -v convert >/dev/null || { echo "make-service-art.sh: ImageMagick's convert is needed" >&2; exit 1; }
font=$(fc-match -f '%{file}' 'DejaVu Sans:bold' 2>/dev/null || true)
[ -f "$font" ] || font=

colours() {
  local sum
  sum=$(printf '%s' "$1" | md5sum | cut -c1-12)
  echo "#${sum:0:6} #${sum:6:6}"
}

field() { echo "$1" | cut -d'|' -f"$2" | sed 's/^ *//; s/ *$//'; }

# text SIZE LINE1 LINE2: ImageMagick arguments that write two lines when a font is known.
text() {
  [ -n "$font" ] || return 0
  printf '%s\n' -font "$font" -fill white -stroke '#00000080' -gravity south -pointsize "$1" \
    -annotate +0+16 "$2" -gravity north -pointsize "$(( $1 * 3 / 4 ))" -annotate +0+12 "$3"
}

release_image() { # mbid artist title n types label
  local mbid=$1 artist=$2 title=$3 n=$4 types=$5 label=$6 out c1 c2 size
  out="$data/services/caa/$mbid-$n"
  read -r c1 c2 <<<"$(colours "$mbid $n $types")"
  mapfile -t words < <(text 26 "$title" "$artist — $label")
  case "$types" in
    medium*)
      size=600x600
      args=(-size $size "radial-gradient:$c1-$c2" -fill none -stroke white -strokewidth 4
            -draw "circle 300,300 300,8" -fill white -stroke '#999999' -draw "circle 300,300 300,250") ;;
    booklet*)
      size=800x400
      args=(-size $size "gradient:$c1-$c2" -stroke '#ffffff60' -strokewidth 3 -draw "line 400,0 400,400") ;;
    spine*)
      size=60x600
      args=(-size $size "gradient:$c1-$c2")
      words=() ;;
    *)
      size=600x600
      args=(-size $size "gradient:$c1-$c2" -fill '#ffffff30' -draw "rectangle 40,40 560,160"
            -fill '#00000040' -draw "circle 300,340 300,470") ;;
  esac
  convert "${args[@]}" "${words[@]}" -quality 90 -write "$out.jpg" \
    -quality 84 -write "$out-1200.jpg" \
    -resize 500x500 -quality 82 -write "$out-500.jpg" \
    -resize 250x250 -quality 80 "$out-250.jpg"
}

article_image() { # pageid title size
  local pageid=$1 title=$2 size=$3 out c1 c2 w h
  out="$data/services/wiki/$pageid"
  read -r c1 c2 <<<"$(colours "$pageid $title")"
  w=${size%x*}
  h=${size#*x}
  mapfile -t words < <(text $(( w / 14 + 6 )) "$title" "Wikipedia")
  convert -size "$size" "gradient:$c1-$c2" -fill '#ffffff28' \
    -draw "rectangle $(( w / 10 )),$(( h / 10 )) $(( w * 9 / 10 )),$(( h * 3 / 10 ))" \
    "${words[@]}" -quality 88 "$out.jpg"
  # The wiki's thumbnails fit in a 500 x 500 box and are never enlarged.
  if [ "$w" -gt 500 ] || [ "$h" -gt 500 ]; then
    convert "$out.jpg" -resize 500x500 -quality 80 "$out-thumb.jpg"
  fi
}

while IFS= read -r line; do
  case "$line" in
    release*)
      mbid=$(field "$line" 2)
      artist=$(field "$line" 3 | sed 's/{[^}]*}/ \& /g')
      title=$(field "$line" 4)
      art=$(field "$line" 9)
      [ "$art" = - ] && continue
      n=0
      for types in $art; do
        n=$((n + 1))
        # "medium 2" when a release has more images of a type
        label=$(echo "$types" | tr '+' ' ')
        same=$(echo "$art" | tr ' ' '\n' | grep -cx -- "$types")
        if [ "$same" -gt 1 ]; then
          label="$label $(echo "$art" | tr ' ' '\n' | head -n "$n" | grep -cx -- "$types")"
        fi
        release_image "$mbid" "$artist" "$title" "$n" "$types" "$label"
      done ;;
    article*)
      image=$(field "$line" 6)
      [ "$image" = - ] && continue
      article_image "$(field "$line" 2)" "$(field "$line" 3)" "$(field "$line" 7)" ;;
  esac
done <"$services"
