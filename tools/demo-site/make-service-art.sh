#!/usr/bin/env bash
# Draws the pictures of the demo site's music and encyclopedia services with
# ImageMagick, from services.txt:
#   <data>/services/caa/<mbid>-<n>.<suffix>      the n-th image of a release's listing,
#                                                a JPEG, PNG, GIF or a one-page PDF
#   <data>/services/caa/<mbid>-<n>-<size>.jpg    its 250, 500 and 1200 thumbnails
#   <data>/services/wiki/<pageid>.<ext>          an article's image at its stated size
#                                                (JPEG, PNG, GIF or an SVG drawing)
#   <data>/services/wiki/<pageid>-thumb.<ext>    its 500 px thumbnail, when it is larger,
#                                                and always a PNG for a drawing
#   <data>/services/libretro/<n>.png             the n-th box art line's PNG
#   <data>/services/itunes/<id>.jpg              a store item's artwork at the size it holds,
#   <data>/services/itunes/<id>-<W>x<H>.jpg      and fitted in the boxes the answers name
#                                                (60, 100) and a preview asks for (600)
#   <data>/services/deezer/<id>.jpg              an album's cover at 1000 px, and fitted in
#   <data>/services/deezer/<id>-<W>x<H>.jpg      its other three sizes (56, 250, 500)
# Other sizes the site draws when asked, with this same tool.
# and copies the file to <data>/services.txt. Every picture differs from every
# other (colours from its name, its type written on it), so comparing saved
# files byte for byte tells which one was fetched.
# Usage: make-service-art.sh SERVICES DATA_FOLDER
set -euo pipefail
export LC_ALL=C.UTF-8
services=$1
data=$2
mkdir -p "$data/services/caa" "$data/services/wiki" "$data/services/libretro" "$data/services/itunes" "$data/services/deezer"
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

# pdf OUT COLOUR TEXT: a one-page PDF written by hand (ImageMagick's policy
# on Debian forbids writing PDF), the page filled with the colour.
pdf() {
  local out=$1 colour=$2 text=$3 rgb stream body offsets=() obj
  rgb=$(awk -v r=$(( 16#${colour:1:2} )) -v g=$(( 16#${colour:3:2} )) -v b=$(( 16#${colour:5:2} )) \
        'BEGIN { printf "%.3f %.3f %.3f", r / 255, g / 255, b / 255 }')
  stream="$rgb rg 0 0 420 595 re f BT /F1 18 Tf 1 1 1 rg 40 60 Td ($(printf '%s' "$text" | tr -cd 'A-Za-z0-9 .,-')) Tj ET"
  body=$'%PDF-1.4\n'
  for obj in \
    '<</Type/Catalog/Pages 2 0 R>>' \
    '<</Type/Pages/Kids[3 0 R]/Count 1>>' \
    '<</Type/Page/Parent 2 0 R/MediaBox[0 0 420 595]/Contents 4 0 R/Resources<</Font<</F1 5 0 R>>>>>>' \
    "<</Length ${#stream}>>"$'\nstream\n'"$stream"$'\nendstream' \
    '<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>'; do
    offsets+=("${#body}")
    body+="$(( ${#offsets[@]} )) 0 obj"$'\n'"$obj"$'\nendobj\n'
  done
  local xref=${#body}
  body+=$'xref\n0 6\n0000000000 65535 f \n'
  for obj in "${offsets[@]}"; do
    body+=$(printf '%010d 00000 n \n' "$obj")$'\n'
  done
  body+=$'trailer\n<</Size 6/Root 1 0 R>>\nstartxref\n'"$xref"$'\n%%EOF\n'
  printf '%s' "$body" >"$out"
}

release_image() { # mbid artist title n types suffix label
  local mbid=$1 artist=$2 title=$3 n=$4 types=$5 suffix=$6 label=$7 out c1 c2 size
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
  # The original in its own format; the thumbnails are always JPEGs.
  case "$suffix" in
    jpg) original=(-quality 90 -write "$out.jpg") ;;
    png|gif) original=(-write "$out.$suffix") ;;
    pdf) original=()
         pdf "$out.pdf" "$c1" "$title $label" ;;
  esac
  convert "${args[@]}" "${words[@]}" "${original[@]}" \
    -quality 84 -write "$out-1200.jpg" \
    -resize 500x500 -quality 82 -write "$out-500.jpg" \
    -resize 250x250 -quality 80 "$out-250.jpg"
}

# svg OUT W H C1 C2 TITLE: a logo drawn by hand.
svg() {
  local title
  title=$(printf '%s' "$6" | sed 's/&/\&amp;/g; s/</\&lt;/g')
  cat >"$1" <<SVG
<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="$2" height="$3" viewBox="0 0 $2 $3">
  <rect width="$2" height="$3" fill="$4"/>
  <circle cx="$(( $3 / 2 ))" cy="$(( $3 / 2 ))" r="$(( $3 * 2 / 5 ))" fill="$5"/>
  <text x="$3" y="$(( $3 * 3 / 5 ))" font-family="sans-serif" font-size="$(( $3 / 5 ))" fill="#ffffff">$title</text>
</svg>
SVG
}

article_image() { # pageid title size extension
  local pageid=$1 title=$2 size=$3 ext=$4 out c1 c2 w h tw th
  out="$data/services/wiki/$pageid"
  read -r c1 c2 <<<"$(colours "$pageid $title")"
  w=${size%x*}
  h=${size#*x}
  if [ "$ext" = svg ]; then
    svg "$out.svg" "$w" "$h" "$c1" "$c2" "$title"
    # The wiki renders a drawing as a PNG that fits in 500 x 500, enlarged
    # if need be, rounded the way Services.cpp states its size.
    local longest=$(( w > h ? w : h ))
    tw=$(( (2 * w * 500 + longest) / (2 * longest) ))
    th=$(( (2 * h * 500 + longest) / (2 * longest) ))
    mapfile -t words < <(text $(( tw / 14 + 6 )) "$title" "SVG")
    convert -size "${tw}x${th}" "xc:$c1" -fill "$c2" \
      -draw "circle $(( th / 2 )),$(( th / 2 )) $(( th / 2 )),$(( th / 10 ))" "${words[@]}" "$out-thumb.png"
    return
  fi
  mapfile -t words < <(text $(( w / 14 + 6 )) "$title" "Wikipedia")
  convert -size "$size" "gradient:$c1-$c2" -fill '#ffffff28' \
    -draw "rectangle $(( w / 10 )),$(( h / 10 )) $(( w * 9 / 10 )),$(( h * 3 / 10 ))" \
    "${words[@]}" -quality 88 "$out.$ext"
  # The wiki's thumbnails fit in a 500 x 500 box, are never enlarged and
  # keep the original's format.
  if [ "$w" -gt 500 ] || [ "$h" -gt 500 ]; then
    convert "$out.$ext" -resize 500x500 -quality 80 "$out-thumb.$ext"
  fi
}

# boxart_image N FOLDER NAME SIZE: a PNG, as the collection keeps them.
boxart_image() {
  local out="$data/services/libretro/$1.png" c1 c2 w h
  read -r c1 c2 <<<"$(colours "$2/$3")"
  w=${4%x*}
  h=${4#*x}
  mapfile -t words < <(text $(( w / 24 + 2 )) "$3" "$2")
  convert -size "$4" "gradient:$c1-$c2" -fill '#ffffff30' \
    -draw "rectangle $(( w / 12 )),$(( h / 5 )) $(( w * 11 / 12 )),$(( h * 3 / 5 ))" \
    "${words[@]}" -depth 8 -strip "$out"
}

# sized_art OUT SIZE QUALITY TITLE SUBTITLE BOX...: the artwork at its own
# size and fitted in each box, largest box first.
sized_art() {
  local out=$1 size=$2 quality=$3 title=$4 subtitle=$5 c1 c2 w args=()
  shift 5
  read -r c1 c2 <<<"$(colours "$out")"
  w=${size%x*}
  mapfile -t words < <(text $(( w / 20 + 4 )) "$title" "$subtitle")
  for box in "$@"; do
    args+=(-resize "$box" -quality "$quality" -write "$out-$box.jpg")
  done
  convert -size "$size" "gradient:$c1-$c2" -fill '#00000030' \
    -draw "circle $(( w / 2 )),$(( w / 2 )) $(( w / 2 )),$(( w / 8 ))" "${words[@]}" \
    -quality "$quality" -write "$out.jpg" "${args[@]}" null:
}

boxarts=0
while IFS= read -r line; do
  case "$line" in
    boxart*)
      boxarts=$((boxarts + 1))
      boxart_image "$boxarts" "$(field "$line" 2)" "$(field "$line" 3)" "$(field "$line" 4)" ;;
    itunes*)
      sized_art "$data/services/itunes/$(field "$line" 2)" "$(field "$line" 9)" 88 "$(field "$line" 5)" \
        "$(field "$line" 4) — iTunes" 600x600 100x100 60x60 ;;
    deezer*)
      [ "$(field "$line" 7)" = - ] && continue
      sized_art "$data/services/deezer/$(field "$line" 2)" 1000x1000 80 "$(field "$line" 4)" \
        "$(field "$line" 3) — Deezer" 500x500 250x250 56x56 ;;
    release*)
      mbid=$(field "$line" 2)
      artist=$(field "$line" 3 | sed 's/{[^}]*}/ \& /g')
      title=$(field "$line" 4)
      art=$(field "$line" 9)
      [ "$art" = - ] && continue
      # "front+booklet.png \"Disc 2\"; back": types, suffix, comment.
      IFS=';' read -ra images <<<"$art"
      entries=()
      for image in "${images[@]}"; do
        image=$(echo "$image" | sed 's/^ *//; s/ *$//')
        [ -n "$image" ] && entries+=("$image")
      done
      kinds=$(for image in "${entries[@]}"; do word=${image%% *}; echo "${word%%.*}"; done)
      n=0
      for image in "${entries[@]}"; do
        n=$((n + 1))
        word=${image%% *}
        types=${word%%.*}
        suffix=jpg
        [ "$word" != "$types" ] && suffix=${word#*.}
        comment=
        [ "$image" != "$word" ] && comment=$(echo "${image#* }" | sed 's/^ *"//; s/" *$//')
        # "medium 2" when a release has more images of a type
        label=$(echo "$types" | tr '+' ' ')
        same=$(echo "$kinds" | grep -cx -- "$types")
        if [ "$same" -gt 1 ]; then
          label="$label $(echo "$kinds" | head -n "$n" | grep -cx -- "$types")"
        fi
        [ -n "$comment" ] && label="$label ($comment)"
        release_image "$mbid" "$artist" "$title" "$n" "$types" "$suffix" "$label"
      done ;;
    article*)
      image=$(field "$line" 6)
      [ "$image" = - ] && continue
      article_image "$(field "$line" 2)" "$(field "$line" 3)" "$(field "$line" 7)" "${image##*.}" ;;
  esac
done <"$services"
