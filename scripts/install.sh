#!/usr/bin/env bash
# Installs SleeveFind for the current user: the program folder (it stays
# writable, because the programs keep their settings and updates in it), a
# launcher, a menu entry with an Update action, icons and AppStream metainfo.
# In a release archive it installs the program folder beside it; in the
# repository it installs build/dist. What it puts in place is recorded in
# install-manifest.txt inside the program folder, so that --uninstall
# removes exactly that.
set -eEuo pipefail

readonly APP_ID=example.sleevefind.SleeveFind
readonly MANIFEST=install-manifest.txt
readonly ICON_SIZES=(16 32 48 64 128 256)
readonly SETTINGS=SleeveFind.ini
self=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)/$(basename -- "${BASH_SOURCE[0]}")

usage() {
  cat <<EOF
Usage: install.sh [--prefix DIR] [--from DIR]
       install.sh --uninstall [--purge] [--prefix DIR]

Installs SleeveFind for the current user:
  programs   \${XDG_DATA_HOME:-~/.local/share}/sleevefind/
  launcher   ~/.local/bin/sleevefind
  menu entry \${XDG_DATA_HOME:-~/.local/share}/applications/$APP_ID.desktop
  icons      \${XDG_DATA_HOME:-~/.local/share}/icons/hicolor/
  metainfo   \${XDG_DATA_HOME:-~/.local/share}/metainfo/
The settings (SleeveFind.ini) live in the program folder. Installing over an
earlier installation keeps them, and everything else you put there.

Options:
  --prefix DIR  use DIR in place of ~/.local: DIR/share/sleevefind, DIR/bin,
                DIR/share/applications, ...
  --from DIR    install from DIR: an unpacked release (holding sleevefind/) or a
                build folder (holding dist/). Default: the release this script
                is in, else the repository's build/
  --uninstall   remove what the installation put in place; saved covers, the
                settings and files you added stay
  --purge       with --uninstall: remove the settings too
  -h, --help    show this help
EOF
}

die() { echo "install.sh: $*" >&2; exit 1; }
warn() { echo "install.sh: warning: $*" >&2; }
usage_error() { echo "install.sh: $*" >&2; echo "Try 'install.sh --help'." >&2; exit 2; }
trap 'echo "install.sh: stopped by an unexpected error (line $LINENO)" >&2' ERR

mode=install
purge=0
prefix=
prefix_given=0
from=
while [ $# -gt 0 ]; do
  case $1 in
    --prefix) [ $# -ge 2 ] || usage_error "--prefix needs a folder"; prefix=$2; prefix_given=1; shift 2 ;;
    --prefix=*) prefix=${1#*=}; prefix_given=1; shift ;;
    --from) [ $# -ge 2 ] || usage_error "--from needs a folder"; from=$2; shift 2 ;;
    --from=*) from=${1#*=}; shift ;;
    --uninstall) mode=uninstall; shift ;;
    --purge) purge=1; shift ;;
    -h|--help) usage; exit 0 ;;
    *) usage_error "unknown argument: $1" ;;
  esac
done
[ $purge -eq 0 ] || [ $mode = uninstall ] || usage_error "--purge goes with --uninstall"
[ -z "$from" ] || [ $mode = install ] || usage_error "--from is for installing"
[ $prefix_given -eq 0 ] || [ -n "$prefix" ] || usage_error "--prefix needs a folder"

absolute() { case $1 in /*) printf '%s' "$1" ;; *) printf '%s/%s' "$PWD" "$1" ;; esac; }
# A path with "." and "..", repeated slashes and every link resolved, as far
# as it exists (the rest as written): what it names in fact.
real_path() { realpath -m -- "$1"; }
# The same for a file's folder only; the file itself may be a link, which is
# then what gets replaced or removed. Fails for a name that is no file name.
real_file() {
  local dir=${1%/*} base=${1##*/} r
  case $base in ''|.|..) return 1 ;; esac
  r=$(real_path "${dir:-/}") || return 1
  printf '%s/%s' "${r%/}" "$base"
}

# As root, a folder on the way that another user owns or may write to is
# refused: that user could swap what lies below it for a link at any moment,
# and have root write or remove files anywhere. A sticky folder such as /tmp
# is fine, as others cannot rename or remove root's entries in it. Links are
# followed one by one, so the folders each one leads through count too.
declare -A checked_dir=()
check_folder() {
  local d=$1 owner group mode
  [ -z "${checked_dir[$d]:-}" ] || return 0
  read -r owner group mode < <(stat -c '%u %g %a' -- "$d") || die "cannot inspect the folder $d"
  [ "$owner" -eq 0 ] ||
    die "refusing to work as root in $d: it belongs to $(stat -c %U -- "$d"), who could redirect what is written there"
  if (( (8#$mode & 01000) == 0 && ((8#$mode & 0002) != 0 || ((8#$mode & 0020) != 0 && group != 0)) )); then
    die "refusing to work as root in $d: other users can write to it (mode $mode)"
  fi
  checked_dir[$d]=1
}
check_way() {
  [ "$EUID" -eq 0 ] || return 0
  local todo=$1 dir=/ comp next target hops=0
  while :; do
    check_folder "$dir"
    while [ "${todo#/}" != "$todo" ]; do todo=${todo#/}; done
    [ -n "$todo" ] || return 0
    comp=${todo%%/*}
    if [ "$comp" = "$todo" ]; then todo=; else todo=${todo#*/}; fi
    case $comp in
      .) continue ;;
      ..) dir=$(dirname -- "$dir"); continue ;;
    esac
    next=${dir%/}/$comp
    if [ -L "$next" ]; then
      hops=$((hops + 1))
      [ $hops -le 40 ] || die "too many links on the way to $1"
      target=$(readlink -- "$next")
      case $target in /*) dir=/ ;; esac
      todo=$target/$todo
    elif [ -d "$next" ]; then
      dir=$next
    else
      return 0 # made by this run from here on
    fi
  done
}

# Where everything goes, each folder by the name it really has, so that any
# path can be compared with these.
if [ $prefix_given -eq 1 ]; then
  prefix=$(absolute "$prefix")
  check_way "$prefix"
  prefix=$(real_path "$prefix")
  data=$prefix/share
  bin=$prefix/bin
else
  [ -n "${HOME:-}" ] || die "HOME is not set"
  # A relative XDG_DATA_HOME is invalid and ignored, as the base directory rules say.
  case ${XDG_DATA_HOME:-} in
    /*) data=$XDG_DATA_HOME ;;
    *) data=$HOME/.local/share ;;
  esac
  bin=$HOME/.local/bin
fi
for d in "$data/sleevefind" "$bin" "$data/applications" "$data/metainfo" "$data/icons/hicolor"; do
  check_way "$d"
done
appdir=$(real_path "$data/sleevefind")
bin=$(real_path "$bin")
appsdir=$(real_path "$data/applications")
metadir=$(real_path "$data/metainfo")
icons=$(real_path "$data/icons/hicolor")
launcher=$bin/sleevefind
entry=$appsdir/$APP_ID.desktop
metainfo=$metadir/$APP_ID.metainfo.xml
# One path per line in the manifest.
case $appdir$bin$appsdir$metadir$icons in *$'\n'*) die "folder names with a line break are not supported" ;; esac

# True when path, as real_file gives it, is a place this installation writes to.
ours() {
  case $1 in
    "$appdir"/*|"$launcher"|"$entry"|"$metainfo") return 0 ;;
    "$icons"/*/apps/"$APP_ID".png|"$icons"/*/apps/"$APP_ID".svg) return 0 ;;
  esac
  return 1
}
# The same for a folder the installation made: one of its own, or one on the
# way to them.
ours_dir() {
  local b
  case $1 in "$appdir"|"$appdir"/*|"$icons"/*) return 0 ;; esac
  for b in "$appdir" "$bin" "$appsdir" "$metadir" "$icons"; do
    case $b/ in "$1"/*) return 0 ;; esac
  done
  return 1
}

# The manifest: "f PATH" a file put in place, "d PATH" a folder made,
# "c PATH" a desktop cache made by the installation.
declare -A old_file=() new_file=() made_dir=() made_cache=()
read_manifest() {
  local line
  while IFS= read -r line || [ -n "$line" ]; do
    case $line in
      "f /"*) old_file[${line#f }]=1 ;;
      "d /"*) made_dir[${line#d }]=1 ;;
      "c /"*) made_cache[${line#c }]=1 ;;
    esac
  done < "$appdir/$MANIFEST"
}
write_manifest() {
  local tmp p
  tmp=$(new_staging "$appdir/$MANIFEST") || die "cannot write $appdir/$MANIFEST"
  {
    echo "# What install.sh put in place (f file, d folder it made, c desktop cache it made)."
    echo "# 'install.sh --uninstall' removes these; keep this file."
    for p in "$@"; do printf 'f %s\n' "$p"; done | LC_ALL=C sort -u
    for p in "${!made_dir[@]}"; do printf 'd %s\n' "$p"; done | LC_ALL=C sort
    for p in "${!made_cache[@]}"; do printf 'c %s\n' "$p"; done | LC_ALL=C sort
  } > "$tmp" 2>/dev/null && chmod 644 "$tmp" && mv -fT -- "$tmp" "$appdir/$MANIFEST" 2>/dev/null ||
    { rm -f -- "$tmp"; die "cannot write $appdir/$MANIFEST"; }
}

# Makes a folder and the missing ones above it, recording each one made.
ensure_dir() {
  local d=$1 missing=()
  while [ ! -d "$d" ]; do
    [ ! -e "$d" ] && [ ! -L "$d" ] || die "cannot make the folder $d: a file of that name is in the way"
    missing=("$d" "${missing[@]}")
    d=$(dirname -- "$d")
  done
  for d in "${missing[@]}"; do
    mkdir -- "$d" 2>/dev/null || die "cannot make the folder $d (no permission?)"
    made_dir[$d]=1
  done
}

# A new, empty staging file beside dst that this run alone made: never a file
# or a link that was there before. Its name ends in .installing, so that what
# an interrupted run leaves is known as such.
new_staging() {
  mktemp --suffix=.installing -- "$1.XXXXXX" 2>/dev/null
}
# Puts a file in place through a staging file and a rename, so that a running
# program or a failure never sees a half-written file.
put_staged() {
  local staged=$1 dst=$2
  if [ -d "$dst" ] && [ ! -L "$dst" ]; then
    rm -f -- "$staged"
    die "cannot write $dst: a folder of that name is in the way"
  fi
  mv -fT -- "$staged" "$dst" 2>/dev/null || { rm -f -- "$staged"; die "cannot write $dst"; }
  new_file[$dst]=1
}
# copy_file SOURCE DEST [MODE]
copy_file() {
  local src=$1 dst=$2 mode=${3:-} staged
  ensure_dir "$(dirname -- "$dst")"
  staged=$(new_staging "$dst") || die "cannot write beside $dst (disk full or no permission?)"
  { cp -P --preserve=mode,timestamps -- "$src" "$staged" && { [ -z "$mode" ] || chmod "$mode" "$staged"; }; } 2>/dev/null ||
    { rm -f -- "$staged"; die "cannot write $staged (disk full or no permission?)"; }
  put_staged "$staged" "$dst"
}
# write_file DEST MODE TEXT
write_file() {
  local dst=$1 mode=$2 staged
  ensure_dir "$(dirname -- "$dst")"
  staged=$(new_staging "$dst") || die "cannot write beside $dst (disk full or no permission?)"
  { printf '%s' "$3" > "$staged" && chmod "$mode" "$staged"; } 2>/dev/null ||
    { rm -f -- "$staged"; die "cannot write $staged (disk full or no permission?)"; }
  put_staged "$staged" "$dst"
}

# The version text a program carries in its ELF section ".fileversion" (such
# as 2.3.4); nothing for a file without one. Read with od, which every system
# has: 64-bit little-endian ELF, as the release is built.
elf_read() { # ARRAY FILE OFFSET COUNT: those bytes of the file, as numbers
  local -n _bytes=$1
  local IFS=$' \t\n'
  # shellcheck disable=SC2207
  _bytes=($(od -An -v -t u1 -j "$3" -N "$4" -- "$2" 2>/dev/null)) && [ ${#_bytes[@]} -eq "$4" ]
}
elf_num() { # ARRAY OFFSET COUNT: the little-endian number there, in n
  local -n _from=$1
  local i
  n=0
  for ((i = $2 + $3 - 1; i >= $2; i--)); do n=$((n * 256 + _from[i])); done
}
file_version() {
  # shellcheck disable=SC2034 # the arrays are filled and read by name
  local f=$1 head=() headers=() table=() n shoff shnum shstrndx names_at names_size i off size text
  [ -f "$f" ] && [ ! -L "$f" ] || return 0
  elf_read head "$f" 0 64 || return 0
  [ "${head[*]:0:6}" = "127 69 76 70 2 1" ] || return 0
  elf_num head 58 2
  [ "$n" -eq 64 ] || return 0
  elf_num head 40 8; shoff=$n
  elf_num head 60 2; shnum=$n
  elf_num head 62 2; shstrndx=$n
  [ "$shnum" -gt 0 ] && [ "$shstrndx" -lt "$shnum" ] || return 0
  elf_read headers "$f" "$shoff" $((shnum * 64)) || return 0
  elf_num headers $((shstrndx * 64 + 24)) 8; names_at=$n
  elf_num headers $((shstrndx * 64 + 32)) 8; names_size=$n
  [ "$names_size" -ge 13 ] && [ "$names_size" -le 65536 ] || return 0
  elf_read table "$f" "$names_at" "$names_size" || return 0
  for ((i = 0; i < shnum; i++)); do
    elf_num headers $((i * 64)) 4
    [ "$n" -le $((names_size - 13)) ] || continue
    # ".fileversion" and its NUL
    [ "${table[*]:n:13}" = "46 102 105 108 101 118 101 114 115 105 111 110 0" ] || continue
    elf_num headers $((i * 64 + 24)) 8; off=$n
    elf_num headers $((i * 64 + 32)) 8; size=$n
    [ "$size" -le 256 ] || size=256
    # The text up to its NUL, if it is a version.
    text=$(dd if="$f" bs=1 skip="$off" count="$size" 2>/dev/null | tr '\0' '\n' | sed -n 1p)
    [[ $text =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] && printf '%s' "$text"
    return 0
  done
}
# True when version A is above version B, both as file_version gives them.
version_above() {
  local a b i
  IFS=. read -r -a a <<<"$1"
  IFS=. read -r -a b <<<"$2"
  for i in 0 1 2; do
    if ((10#${a[i]} != 10#${b[i]})); then
      ((10#${a[i]} > 10#${b[i]})) && return 0
      return 1
    fi
  done
  return 1
}

# A word for /bin/sh, in single quotes.
sh_quote() { local s=${1//\'/\'\\\'\'}; printf "'%s'" "$s"; }
# An Exec argument of a desktop entry: quoted, then escaped as a string value.
exec_quote() {
  local s=$1
  s=${s//\\/\\\\}; s=${s//\"/\\\"}; s=${s//\`/\\\`}; s=${s//\$/\\\$}
  s=${s//\\/\\\\}
  s=${s//%/%%}
  printf '"%s"' "$s"
}

# The desktop's caches of menu entries and icons, refreshed when their tools
# are installed; a cache the installation made is recorded, so that
# uninstalling can take it away again.
refresh_cache() {
  local tool=$1 cache=$2; shift 2
  command -v "$tool" >/dev/null 2>&1 || return 0
  local had=0
  [ -e "$cache" ] && had=1
  if "$tool" "$@" >/dev/null 2>&1; then
    [ $had -eq 1 ] || [ ! -e "$cache" ] || made_cache[$cache]=1
  else
    warn "$tool failed; the menu may show the change only after the next log-in"
  fi
}
refresh_caches() {
  [ ! -d "$appsdir" ] || refresh_cache update-desktop-database "$appsdir/mimeinfo.cache" -q "$appsdir"
  [ ! -d "$icons" ] || refresh_cache gtk-update-icon-cache "$icons/icon-theme.cache" -q -t -f "$icons"
}

remove_made_dirs() {
  local d real
  # Deepest first, and only when empty; never one elsewhere.
  while IFS= read -r d; do
    [ -n "$d" ] || continue
    real=$(real_file "$d") && ours_dir "$real" || continue
    check_way "$(dirname -- "$real")"
    rmdir -- "$real" 2>/dev/null || true
  done < <(for d in "${!made_dir[@]}"; do printf '%s\t%s\n' "${#d}" "$d"; done | sort -rn | cut -f2-)
}

# ---------------------------------------------------------------------------
do_install() {
  local here=${self%/*} src_prog src_desk
  pick_source() {
    if [ -d "$1/sleevefind" ]; then src_prog=$1/sleevefind
    elif [ -d "$1/dist" ]; then src_prog=$1/dist
    else return 1
    fi
    src_desk=$1/desktop
  }
  if [ -n "$from" ]; then
    pick_source "$(absolute "$from")" || die "$from holds no program folder (sleevefind/ or dist/)"
  elif pick_source "$here"; then :
  elif [ -d "$here/../build" ] && pick_source "$(cd -- "$here/.." && pwd)/build"; then :
  else
    die "no program folder found: build SleeveFind first (scripts/build.sh), or name one with --from"
  fi
  local f
  for f in SleeveFind Updater; do
    [ -f "$src_prog/$f" ] && [ -x "$src_prog/$f" ] || die "$src_prog is not a SleeveFind program folder: $f is missing"
  done
  for f in "$APP_ID.desktop" "$APP_ID.metainfo.xml" icons/hicolor/scalable/apps/"$APP_ID".svg; do
    [ -f "$src_desk/$f" ] || die "$src_desk/$f is missing (the build makes it)"
  done
  if [ -d "$appdir" ] && [ "$src_prog" -ef "$appdir" ]; then
    die "$src_prog is already the installed program folder"
  fi

  # The program files; what a run of the programs leaves in a folder stays out.
  local rel=()
  mapfile -d '' rel < <(cd -- "$src_prog" && find . -mindepth 1 \
      \( -path "./$SETTINGS" -o -path ./work -o -path ./Updater.tmp -o -path "./$MANIFEST" \
         -o -name '*.updating' -o -name '*.installing' \) -prune \
      -o \( -type f -o -type l \) -print0)
  [ ${#rel[@]} -gt 0 ] || die "cannot read the program folder $src_prog"
  local planned=()
  for f in "${rel[@]}"; do
    case $f in *$'\n'*) die "a file name with a line break in $src_prog: $f" ;; esac
    planned+=("$appdir/${f#./}")
  done
  planned+=("$appdir/install.sh" "$launcher" "$entry" "$metainfo" "$icons/scalable/apps/$APP_ID.svg")
  local size
  for size in "${ICON_SIZES[@]}"; do
    [ -f "$src_desk/icons/hicolor/${size}x${size}/apps/$APP_ID.png" ] || die "$src_desk lacks the ${size} px icon"
    planned+=("$icons/${size}x${size}/apps/$APP_ID.png")
  done

  # Every place written to, and every file of an earlier installation that
  # goes, is checked before anything is touched: a link in the installation's
  # folders must not lead the writing elsewhere.
  local p real
  declare -A planned_set=()
  for p in "${planned[@]}"; do
    real=$(real_file "$p") && ours "$real" ||
      die "cannot install $p: a link on the way leads outside the installation (to $(real_path "$p")); nothing changed"
    check_way "$(dirname -- "$p")"
    planned_set[$real]=1
  done
  local over=0 gone=()
  if [ -f "$appdir/$MANIFEST" ]; then
    over=1
    read_manifest
  fi
  # Files of the earlier installation that this one no longer has.
  for p in "${!old_file[@]}"; do
    real=
    if real=$(real_file "$p") && ours "$real"; then
      [ -n "${planned_set[$real]:-}" ] && continue
      check_way "$(dirname -- "$real")"
      gone+=("$real")
    else
      [ "$real" != "$p" ] || real=
      warn "not removed, outside the installation: $p${real:+ (in fact $real)}"
    fi
  done
  ensure_dir "$appdir"
  # Recorded before anything is copied, so that an interrupted installation
  # can still be uninstalled.
  write_manifest "${!old_file[@]}" "${planned[@]}"

  # A program the Updater has brought beyond this release stays.
  local kept=() dst version installed
  for f in "${rel[@]}"; do
    dst=$appdir/${f#./}
    version=$(file_version "$src_prog/$f")
    if [ -n "$version" ]; then
      installed=$(file_version "$dst")
      if [ -n "$installed" ] && version_above "$installed" "$version"; then
        new_file[$dst]=1
        kept+=("$dst ($installed; this release has $version)")
        continue
      fi
    fi
    copy_file "$src_prog/$f" "$dst"
  done
  local script
  script="#!/bin/sh
# Starts SleeveFind from its installed folder (made by install.sh).
exec $(sh_quote "$appdir/SleeveFind") \"\$@\"
"
  write_file "$launcher" 755 "$script"
  # The entry names the programs by file name; here they get their path.
  local line text=
  while IFS= read -r line || [ -n "$line" ]; do
    case $line in
      Exec=SleeveFind) line="Exec=$(exec_quote "$appdir/SleeveFind")" ;;
      TryExec=SleeveFind) line="TryExec=${appdir//\\/\\\\}/SleeveFind" ;;
      Exec=Updater) line="Exec=$(exec_quote "$appdir/Updater")" ;;
    esac
    text+=$line$'\n'
  done < "$src_desk/$APP_ID.desktop"
  write_file "$entry" 644 "$text"
  copy_file "$src_desk/$APP_ID.metainfo.xml" "$metainfo"
  for size in "${ICON_SIZES[@]}"; do
    copy_file "$src_desk/icons/hicolor/${size}x${size}/apps/$APP_ID.png" "$icons/${size}x${size}/apps/$APP_ID.png"
  done
  copy_file "$src_desk/icons/hicolor/scalable/apps/$APP_ID.svg" "$icons/scalable/apps/$APP_ID.svg"
  # A copy of this script stays with the programs, for uninstalling once the
  # release folder is gone.
  if ! [ "$self" -ef "$appdir/install.sh" ]; then
    copy_file "$self" "$appdir/install.sh" 755
  else
    new_file[$appdir/install.sh]=1
  fi

  for f in "${gone[@]}"; do
    rm -f -- "$f"
  done
  refresh_caches
  write_manifest "${!new_file[@]}"

  if [ $over -eq 1 ]; then
    echo "SleeveFind updated in $appdir (settings and your own files kept)."
  else
    echo "SleeveFind installed in $appdir."
  fi
  echo "Start it from the applications menu, or with: $launcher"
  case ":${PATH:-}:" in
    *":$bin:"*) ;;
    *) echo "Note: $bin is not in your PATH, so 'sleevefind' alone does not start it yet." ;;
  esac
  echo "Settings: $appdir/$SETTINGS."
  if [ ${#kept[@]} -gt 0 ]; then
    echo "Kept, as newer than this release (the Updater has brought them up to date):"
    printf '  %s\n' "${kept[@]}"
  fi
  echo "Uninstall with: $(printf '%q' "$appdir/install.sh") --uninstall$([ $prefix_given -eq 0 ] || printf ' --prefix %q' "$prefix")"
}

# ---------------------------------------------------------------------------
do_uninstall() {
  if [ ! -f "$appdir/$MANIFEST" ]; then
    [ -d "$appdir" ] || die "SleeveFind is not installed in $appdir"
    # Settings kept by an earlier uninstall can still be purged.
    if [ $purge -eq 1 ] && [ -f "$appdir/$SETTINGS" ]; then
      rm -f -- "$appdir/$SETTINGS" || die "cannot remove $appdir/$SETTINGS"
      rmdir -- "$appdir" 2>/dev/null || true
      echo "SleeveFind is not installed; its settings $appdir/$SETTINGS are removed."
      return 0
    fi
    die "SleeveFind is not installed in $appdir (no record of an installation, $MANIFEST, is there): nothing removed"
  fi
  read_manifest
  # Each file where it really is, and only inside the installation; all of
  # them are checked before the first is removed.
  local f real skipped=() remove=()
  for f in "${!old_file[@]}"; do
    real=
    if real=$(real_file "$f") && ours "$real"; then
      check_way "$(dirname -- "$real")"
      remove+=("$real")
    else
      skipped+=("$f")
      [ "$real" != "$f" ] || real=
      warn "not removed, outside the installation: $f${real:+ (in fact $real)}"
    fi
  done
  [ ! -d "$appdir/work" ] || check_way "$appdir/work"
  for real in "${remove[@]}"; do
    rm -f -- "$real" 2>/dev/null || die "cannot remove $real"
  done
  # What the programs leave behind while they run: the Updater's working
  # copy, unfinished downloads, previews (covers are never named like these).
  rm -f -- "$appdir/Updater.tmp"
  find "$appdir" \( -name '*.updating' -o -name '*.installing' \) -type f -delete 2>/dev/null || true
  if [ -d "$appdir/work" ]; then
    find "$appdir/work" -maxdepth 1 -type f -name 'preview??????' -delete 2>/dev/null || true
    rmdir -- "$appdir/work" 2>/dev/null || true
  fi
  if [ $purge -eq 1 ]; then
    rm -f -- "$appdir/$SETTINGS" || die "cannot remove $appdir/$SETTINGS"
  fi
  [ ${#skipped[@]} -gt 0 ] || rm -f -- "$appdir/$MANIFEST"

  # Refresh the desktop caches; one made by the installation (or just now)
  # goes once it describes nothing any more.
  local cache holder
  refresh_caches
  for cache in "${!made_cache[@]}"; do
    real=$(real_file "$cache") || continue
    case $real in "$appsdir/mimeinfo.cache"|"$icons/icon-theme.cache") ;; *) continue ;; esac
    holder=$(dirname -- "$real")
    if [ -z "$(find "$holder" -mindepth 1 ! -type d ! -path "$real" -print -quit 2>/dev/null)" ]; then
      rm -f -- "$real"
      unset -v 'made_cache[$cache]'
    fi
  done
  remove_made_dirs
  # The record stays for what was left, so that a later run can finish.
  if [ ${#skipped[@]} -gt 0 ]; then
    for f in "${!made_dir[@]}"; do
      real=$(real_file "$f") && [ -d "$real" ] || unset -v 'made_dir[$f]'
    done
    write_manifest "${skipped[@]}"
  fi

  echo "SleeveFind removed from $appdir."
  if [ -d "$appdir" ]; then
    [ ! -f "$appdir/$SETTINGS" ] ||
      echo "Your settings stay in $appdir/$SETTINGS ('install.sh --uninstall --purge' removes them)."
    local left
    left=$(cd -- "$appdir" && find . -mindepth 1 ! -type d ! -path "./$SETTINGS" ! -path "./$MANIFEST" | sed -n '1,20s|^\./||p')
    if [ -n "$left" ]; then
      echo "Kept in $appdir (not installed by install.sh, e.g. saved covers):"
      printf '%s\n' "$left" | sed 's/^/  /'
    fi
  fi
  if [ ${#skipped[@]} -gt 0 ]; then
    echo "$appdir/$MANIFEST still lists what was not removed; uninstall again once it is sorted out."
    exit 1
  fi
}

if [ $mode = install ]; then do_install; else do_uninstall; fi
