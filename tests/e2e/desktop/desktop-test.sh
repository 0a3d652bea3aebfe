#!/usr/bin/env bash
# SleeveFind installed for a user as a user would do it: scripts/install.sh
# into a temporary HOME (with a blank and a quote in its name), from the
# build's program folder or from the release archive; the menu entry started
# through GLib's desktop-entry launcher on the display.
# Usage: desktop-test.sh CASE SOURCE_DIR BUILD_DIR
#   CASE: install | launch | uninstall | reinstall | archive | errors | links | paths | root
set -uo pipefail

# Programs started through the desktop's launcher are orphans. Where PID 1 is
# slow to reap them, a killed program stays a zombie whose PID still holds the
# single-instance lock, and the next start is refused. This shell adopts them
# (a child subreaper, kept across exec) so that its own waits reap them.
if [ -z "${SLEEVEFIND_TEST_SUBREAPER:-}" ]; then
  export SLEEVEFIND_TEST_SUBREAPER=1
  exec /usr/bin/python3 -c '
import ctypes, os, sys
PR_SET_CHILD_SUBREAPER = 36
if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
    sys.exit("prctl(PR_SET_CHILD_SUBREAPER) failed: " + os.strerror(ctypes.get_errno()))
os.execv("/bin/bash", ["bash"] + sys.argv[1:])
' "$0" "$@"
fi

case=$1
src=$2
build=$3
readonly APP_ID=example.sleevefind.SleeveFind
readonly MAIN_TITLE="Vesko's Sleeve Finder 2.3.4"
dist=$build/dist
installer=$src/scripts/install.sh

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# expect WHAT COMMAND...: a check that must hold.
expect() { local what=$1; shift; "$@" || fail "$what"; }
need() { command -v "$1" >/dev/null || { echo "FAIL: $1 is missing: install $2 (scripts/install-deps.sh)" >&2; exit 1; }; }

tmp=$(mktemp -d /tmp/sleevefind-desktop.XXXXXX)
# Processes started from the temporary folder are ended with it.
end_our_processes() {
  local p exe
  for p in /proc/[0-9]*; do
    exe=$(readlink "$p/exe" 2>/dev/null) || continue
    case $exe in "$tmp"/*) kill -KILL "${p#/proc/}" 2>/dev/null ;; esac
  done
}
cleanup() { end_our_processes; rm -rf "$tmp"; }
trap cleanup EXIT

[ -x "$dist/SleeveFind" ] || { echo "FAIL: $dist/SleeveFind is missing: build first" >&2; exit 1; }

# run_install HOME [ENV=VALUE...] -- ARGS...: install.sh as that user; its
# output in $out, its exit code returned. XDG_DATA_HOME is unset unless given.
out=
run_install() {
  local home=$1; shift
  local envs=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do envs+=("$1"); shift; done
  shift
  out=$(env -u XDG_DATA_HOME HOME="$home" "${envs[@]}" bash "${INSTALLER:-$installer}" "$@" 2>&1)
}
# Like run_install, but a failure ends the case.
must_install() {
  run_install "$@" || { echo "FAIL: install.sh $* ended with an error:" >&2; echo "$out" >&2; exit 1; }
}

# Every file and folder under DIR, relative, sorted.
tree_of() { (cd "$1" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort); }
# The program folder as installed, less what install.sh and the user add.
same_as_dist() {
  diff -r -x install-manifest.txt -x install.sh -x SleeveFind.ini -x work -x Updater.tmp -x mine.txt "$dist" "$1" >&2
}

# The files a user installation holds under DATA and BIN.
expected_files() {
  local data=$1 bin=$2 f
  (cd "$dist" && find . \( -type f -o -type l \) ! -name SleeveFind.ini | sed 's|^\./||') |
    while IFS= read -r f; do printf '%s\n' "$data/sleevefind/$f"; done
  printf '%s\n' "$data/sleevefind/install.sh" "$bin/sleevefind" "$data/applications/$APP_ID.desktop" "$data/metainfo/$APP_ID.metainfo.xml" \
    "$data/icons/hicolor/scalable/apps/$APP_ID.svg"
  for s in 16 32 48 64 128 256; do printf '%s\n' "$data/icons/hicolor/${s}x${s}/apps/$APP_ID.png"; done
}

# Checks a whole installation under DATA and BIN; ROOT is the folder that
# must hold nothing else.
check_installation() {
  local data=$1 bin=$2 root=$3 app=$1/sleevefind
  expect "the program folder equals the build's" same_as_dist "$app"
  expect "SleeveFind is executable" test -x "$app/SleeveFind"
  expect "the Updater is executable" test -x "$app/Updater"
  expect "the launcher is executable" test -x "$bin/sleevefind"
  expect "a copy of install.sh stays with the programs" cmp -s "${INSTALLER:-$installer}" "$app/install.sh"
  local manifest=$app/install-manifest.txt
  expect "the manifest is there" test -f "$manifest"
  # The manifest lists exactly the files put in place.
  local listed wanted
  listed=$(sed -n 's/^f //p' "$manifest" | LC_ALL=C sort)
  wanted=$(expected_files "$data" "$bin" | LC_ALL=C sort)
  [ "$listed" = "$wanted" ] || fail "the manifest lists other files than were installed:
$(diff <(echo "$wanted") <(echo "$listed"))"
  # Nothing else was written under root, but the manifest and the desktop's
  # caches, which the manifest names when the installation made them.
  local present
  present=$(cd "$root" && find "$PWD" \( -type f -o -type l \) ! -path "$manifest" | LC_ALL=C sort)
  local caches
  caches=$(sed -n 's/^c //p' "$manifest")
  present=$(grep -vxF -f <(printf '%s\n' "$caches" "$manifest") <<<"$present" || true)
  [ "$present" = "$wanted" ] || fail "other files under $root than the installation's:
$(diff <(echo "$wanted") <(echo "$present"))"
  # The menu entry and metainfo pass the desktop's own validators.
  local report
  report=$(desktop-file-validate "$data/applications/$APP_ID.desktop" 2>&1) ||
    fail "desktop-file-validate rejects the installed entry: $report"
  report=$(appstreamcli validate --no-net "$data/metainfo/$APP_ID.metainfo.xml" 2>&1) ||
    fail "appstreamcli rejects the installed metainfo: $report"
  local s kind
  for s in 16 32 48 64 128 256; do
    kind=$(file -b "$data/icons/hicolor/${s}x${s}/apps/$APP_ID.png")
    [[ $kind == "PNG image data, $s x $s,"* ]] || fail "the ${s} px icon is not a $s x $s PNG: $kind"
  done
  grep -q '<svg' "$data/icons/hicolor/scalable/apps/$APP_ID.svg" || fail "the scalable icon is not an SVG"
}

# ---------------------------------------------------------------------------
case_install() {
  need desktop-file-validate desktop-file-utils
  need update-desktop-database desktop-file-utils
  need gtk-update-icon-cache gtk-update-icon-cache
  need appstreamcli appstream

  # XDG_DATA_HOME unset: everything under ~/.local.
  local home="$tmp/home of o'neil"
  mkdir -p "$home"
  must_install "$home" -- --from "$build"
  check_installation "$home/.local/share" "$home/.local/bin" "$home"
  grep -q "installed in $home/.local/share/sleevefind" <<<"$out" || fail "no word of where it went: $out"
  # The desktop's caches were refreshed, and are recorded as made here.
  expect "the menu cache was refreshed" test -f "$home/.local/share/applications/mimeinfo.cache"
  expect "the made menu cache is recorded" \
    grep -qxF "c $home/.local/share/applications/mimeinfo.cache" "$home/.local/share/sleevefind/install-manifest.txt"

  # XDG_DATA_HOME set: the data there, the launcher still in ~/.local/bin.
  local home2=$tmp/second/home data2="$tmp/second/data home"
  mkdir -p "$home2"
  must_install "$home2" XDG_DATA_HOME="$data2" -- --from "$build"
  check_installation "$data2" "$home2/.local/bin" "$tmp/second"
  expect "nothing in ~/.local/share with XDG_DATA_HOME set" test ! -e "$home2/.local/share"

  # --prefix DIR replaces ~/.local; nothing is written into HOME.
  local home3=$tmp/third/home prefix=$tmp/third/opt/sf
  mkdir -p "$home3"
  must_install "$home3" XDG_DATA_HOME="$tmp/third/unused" -- --prefix "$prefix" --from "$build"
  check_installation "$prefix/share" "$prefix/bin" "$prefix"
  expect "HOME untouched with --prefix" test -z "$(ls -A "$home3")"
  expect "XDG_DATA_HOME unused with --prefix" test ! -e "$tmp/third/unused"

  # Without the cache tools the installation works all the same.
  local bare=$tmp/bare-bin
  mkdir -p "$bare"
  ln -s /usr/bin/* "$bare/"
  rm -f "$bare/update-desktop-database" "$bare/gtk-update-icon-cache"
  local home4=$tmp/home4
  mkdir -p "$home4"
  run_install "$home4" PATH="$bare" -- --from "$build" ||
    fail "install.sh fails without update-desktop-database and gtk-update-icon-cache: $out"
  check_installation "$home4/.local/share" "$home4/.local/bin" "$home4"
  expect "no menu cache without the tool" test ! -e "$home4/.local/share/applications/mimeinfo.cache"
}

# ---------------------------------------------------------------------------
# A mapped top-level window of a process running EXE (whose title starts
# with TITLE, when given): its id on stdout.
find_window() {
  local exe=$1 title=${2:-} line id name pid
  while IFS= read -r line; do
    [[ $line =~ ^[[:space:]]*(0x[0-9a-f]+)\ \"(.*)\":\ \( ]] || continue
    id=${BASH_REMATCH[1]}
    name=${BASH_REMATCH[2]}
    [ -z "$title" ] || [[ $name == "$title"* ]] || continue
    pid=$(xprop -id "$id" _NET_WM_PID 2>/dev/null | sed -n 's/.* = \([0-9]*\)$/\1/p')
    [ -n "$pid" ] && [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$exe" ] || continue
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' || continue
    echo "$id"
    return 0
  done < <(xwininfo -root -tree 2>/dev/null)
  return 1
}
# wait_window EXE [TITLE]: waits up to 30 s; the window id on stdout.
wait_window() {
  local i
  for ((i = 0; i < 150; i++)); do
    find_window "$@" && return 0
    sleep 0.2
  done
  return 1
}
# Ends every process running EXE and waits until they are gone.
end_program() {
  local p i pids=()
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/exe" 2>/dev/null)" = "$1" ] && kill -KILL "${p#/proc/}" 2>/dev/null && pids+=("$p")
  done
  # Gone means reaped too: a zombie still holds its PID.
  local left
  for ((i = 0; i < 50; i++)); do
    left=0
    for p in "${pids[@]}"; do [ -e "$p" ] && left=1; done
    [ $left -eq 0 ] && return 0
    sleep 0.1
  done
  echo "note: $1 still in the process table after 5 s" >&2
}

# Starts a desktop entry (or one of its actions) the way the desktop does,
# through GLib's launcher, which reads Exec with the entry's quoting rules.
launch_entry() {
  /usr/bin/python3 - "$@" <<'PY'
import sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
if info is None:
    sys.exit("GLib does not accept the desktop entry " + sys.argv[1])
if len(sys.argv) > 2:
    if sys.argv[2] not in info.list_actions():
        sys.exit("the entry has no action " + sys.argv[2])
    info.launch_action(sys.argv[2], None)
elif not info.launch([], None):
    sys.exit("GLib could not start the entry")
PY
}

case_launch() {
  [ -n "${DISPLAY:-}" ] || { echo "FAIL: needs a display: run it through tests/support/own-display.sh (CTest does)" >&2; exit 1; }
  need xwininfo x11-utils
  need xprop x11-utils
  /usr/bin/python3 -c 'import gi; gi.require_version("Gio", "2.0")' 2>/dev/null ||
    { echo "FAIL: python3-gi with gir1.2-glib-2.0 is missing (scripts/install-deps.sh)" >&2; exit 1; }

  local home="$tmp/home of o'neil"
  mkdir -p "$home"
  must_install "$home" -- --from "$build"
  local app=$home/.local/share/sleevefind
  local entry=$home/.local/share/applications/$APP_ID.desktop
  # Not a first run (no configuration dialog), no splash, no update check.
  printf '[Options]\nShowSplash=0\nAutoUpdate=0\nAskedToTranslate=1\n' > "$app/SleeveFind.ini"

  # What the started programs see; nothing reachable is named.
  export HOME=$home LANG=C XDG_CONFIG_HOME=$tmp/config
  export PLATTERBOX_BASE_URL=http://127.0.0.1:1/ SLEEVEFIND_UPDATE_SERVER=http://127.0.0.1:1/
  unset XDG_DATA_HOME

  # The entry's Exec starts the installed program, whose window shows.
  local win
  if launch_entry "$entry"; then
    if win=$(wait_window "$app/SleeveFind" "$MAIN_TITLE"); then
      # The desktop groups the window with its entry by the window class.
      local class wanted
      wanted=$(sed -n 's/^StartupWMClass=//p' "$entry")
      class=$(xprop -id "$win" WM_CLASS | sed -n 's/.*, "\(.*\)"$/\1/p')
      [ "$class" = "$wanted" ] || fail "window class '$class' differs from the entry's StartupWMClass '$wanted'"
    else
      fail "the entry's Exec did not bring up the main window of $app/SleeveFind"
    fi
  else
    fail "the desktop entry could not be launched"
  fi
  end_program "$app/SleeveFind"

  # The Update action starts the installed Updater (which works from its copy).
  if launch_entry "$entry" Updater; then
    wait_window "$app/Updater.tmp" >/dev/null ||
      fail "the Update action did not bring up a window of the installed Updater"
  else
    fail "the Update action could not be launched"
  fi
  end_program "$app/Updater.tmp"

  # The launcher starts the same program.
  ("$home/.local/bin/sleevefind" >"$tmp/launcher.log" 2>&1 &)
  wait_window "$app/SleeveFind" "$MAIN_TITLE" >/dev/null ||
    fail "the launcher $home/.local/bin/sleevefind did not bring up the main window: $(cat "$tmp/launcher.log")"
  end_program "$app/SleeveFind"
}

# ---------------------------------------------------------------------------
case_uninstall() {
  local home="$tmp/home of o'neil"
  mkdir -p "$home"
  local app=$home/.local/share/sleevefind
  must_install "$home" -- --from "$build"
  # A program in use: settings, covers saved into the program folder, and
  # what the programs leave while they run.
  printf '[Options]\nSaveTo=%s/\n' "$app" > "$app/SleeveFind.ini"
  cp "$app/SleeveFind.ini" "$tmp/settings"
  echo jpeg > "$app/Starfall-Front.jpg"
  mkdir -p "$app/covers" "$app/work"
  echo jpeg > "$app/covers/Starfall-Back.jpg"
  echo preview > "$app/work/previewAb12Cd"
  echo copy > "$app/Updater.tmp"
  echo part > "$app/Plugins/Platterbox.so.updating"

  # Through the copy the installation keeps, as after the release folder is gone.
  INSTALLER=$app/install.sh must_install "$home" -- --uninstall
  local left wanted
  left=$(tree_of "$home")
  wanted=".local
.local/share
.local/share/sleevefind
.local/share/sleevefind/SleeveFind.ini
.local/share/sleevefind/Starfall-Front.jpg
.local/share/sleevefind/covers
.local/share/sleevefind/covers/Starfall-Back.jpg"
  [ "$left" = "$wanted" ] || fail "uninstalling left other things than the settings and covers:
$(diff <(echo "$wanted") <(echo "$left"))"
  expect "the settings are unchanged" cmp -s "$tmp/settings" "$app/SleeveFind.ini"
  grep -q -- "--purge" <<<"$out" || fail "no word of where the settings stay: $out"

  # --purge takes the settings too, also those an earlier uninstall kept;
  # the covers stay.
  wanted=".local
.local/share
.local/share/sleevefind
.local/share/sleevefind/Starfall-Front.jpg
.local/share/sleevefind/covers
.local/share/sleevefind/covers/Starfall-Back.jpg"
  must_install "$home" -- --uninstall --purge
  left=$(tree_of "$home")
  [ "$left" = "$wanted" ] || fail "purging after an uninstall left other things than the covers:
$(diff <(echo "$wanted") <(echo "$left"))"
  must_install "$home" -- --from "$build"
  cp "$tmp/settings" "$app/SleeveFind.ini"
  must_install "$home" -- --uninstall --purge
  left=$(tree_of "$home")
  [ "$left" = "$wanted" ] || fail "uninstalling with --purge left other things than the covers:
$(diff <(echo "$wanted") <(echo "$left"))"

  # Nothing installed: said so, and a failure.
  local empty=$tmp/empty-home
  mkdir -p "$empty"
  if run_install "$empty" -- --uninstall; then fail "uninstalling with nothing installed succeeded"; fi
  grep -q "not installed" <<<"$out" || fail "no clear message when nothing is installed: $out"

  # A manifest that names a file elsewhere never removes it.
  local home2=$tmp/home2
  mkdir -p "$home2"
  must_install "$home2" -- --from "$build"
  echo precious > "$tmp/precious"
  echo "f $tmp/precious" >> "$home2/.local/share/sleevefind/install-manifest.txt"
  echo "f $home2/.local/share/sleevefind/../../../../precious" >> "$home2/.local/share/sleevefind/install-manifest.txt"
  if run_install "$home2" -- --uninstall; then fail "a manifest naming outside files was taken silently"; fi
  expect "a file outside the installation survives" test -f "$tmp/precious"
  grep -q "not removed" <<<"$out" || fail "no word of the file left alone: $out"
  expect "the rest was removed" test ! -e "$home2/.local/share/sleevefind/SleeveFind"
}

# ---------------------------------------------------------------------------
case_reinstall() {
  local home="$tmp/home of o'neil"
  mkdir -p "$home"
  local app=$home/.local/share/sleevefind
  must_install "$home" -- --from "$build"
  # An older installation in use: settings, a file of the user's, a damaged
  # program file, and a plug-in the new release no longer ships.
  printf '[Options]\nMaxResults=7\n[Plugins]\nPlatterbox.so=0\n' > "$app/SleeveFind.ini"
  cp "$app/SleeveFind.ini" "$tmp/settings"
  echo "my notes" > "$app/mine.txt"
  echo damaged > "$app/images/de.png"
  echo old > "$app/Plugins/Retired.so"
  echo "f $app/Plugins/Retired.so" >> "$app/install-manifest.txt"

  must_install "$home" -- --from "$build"
  grep -q "updated" <<<"$out" || fail "no word of an update over the earlier installation: $out"
  expect "the settings are kept byte for byte" cmp -s "$tmp/settings" "$app/SleeveFind.ini"
  expect "the user's own file is kept" grep -qx "my notes" "$app/mine.txt"
  expect "a plug-in no longer shipped is removed" test ! -e "$app/Plugins/Retired.so"
  expect "the program folder is the new release's" same_as_dist "$app"
  expect "the manifest forgets what is gone" bash -c '! grep -q Retired.so "$1"' _ "$app/install-manifest.txt"
  expect "the manifest does not claim the user's file" bash -c '! grep -q mine.txt "$1"' _ "$app/install-manifest.txt"

  # A program folder that was run in place holds settings and what a run
  # leaves; none of it reaches the installation.
  local ran=$tmp/ran
  mkdir -p "$ran"
  cp -rl "$dist" "$ran/dist" 2>/dev/null || cp -r "$dist" "$ran/dist"
  cp -r "$build/desktop" "$ran/desktop"
  echo "[Options]\nMaxResults=1" > "$ran/dist/SleeveFind.ini"
  mkdir -p "$ran/dist/work"
  echo preview > "$ran/dist/work/previewZz98Yy"
  echo copy > "$ran/dist/Updater.tmp"
  echo part > "$ran/dist/Plugins/Platterbox.so.updating"
  must_install "$home" -- --from "$ran"
  expect "the settings survive installing from a used program folder" cmp -s "$tmp/settings" "$app/SleeveFind.ini"
  local stray
  for stray in work Updater.tmp Plugins/Platterbox.so.updating; do
    expect "$stray is not installed" test ! -e "$app/$stray"
  done

  # The Updater brought SleeveFind up to date since: installing the older
  # release again keeps that file and says so; a program older than the
  # release's is replaced as ever.
  need objcopy binutils
  printf '9.3.4\0' > "$tmp/newer-version"
  printf '1.0.0\0' > "$tmp/older-version"
  objcopy --update-section .fileversion="$tmp/newer-version" "$dist/SleeveFind" "$tmp/SleeveFind.newer" &&
    objcopy --update-section .fileversion="$tmp/older-version" "$dist/Updater" "$tmp/Updater.older" ||
    { fail "objcopy cannot set the version sections"; return; }
  cp "$tmp/SleeveFind.newer" "$app/SleeveFind"
  cp "$tmp/Updater.older" "$app/Updater"
  must_install "$home" -- --from "$build"
  expect "the newer SleeveFind is kept" cmp -s "$tmp/SleeveFind.newer" "$app/SleeveFind"
  grep -q "SleeveFind.*9\.3\.4.*2\.3\.4" <<<"$out" || fail "no word of the newer program kept: $out"
  expect "the older Updater is replaced" cmp -s "$dist/Updater" "$app/Updater"
  expect "the kept program stays in the manifest" grep -qxF "f $app/SleeveFind" "$app/install-manifest.txt"

  # And uninstalling afterwards keeps the user's file as well.
  must_install "$home" -- --uninstall
  expect "the user's own file survives uninstalling" test -f "$app/mine.txt"
  expect "the settings survive uninstalling" cmp -s "$tmp/settings" "$app/SleeveFind.ini"
}

# ---------------------------------------------------------------------------
case_archive() {
  need cpack cmake
  local pack=$tmp/pack name=sleevefind-2.3.4-linux-x86_64
  # The package target's own configuration and install rules; only the
  # build step it runs first (the test command has built everything) is left out.
  if ! cpack --config "$build/CPackConfig.cmake" -B "$pack" -D CPACK_INSTALL_CMAKE_PROJECTS= \
       -D "CPACK_INSTALL_SCRIPTS=$build/cmake_install.cmake" >"$tmp/cpack.log" 2>&1; then
    fail "cpack failed: $(cat "$tmp/cpack.log")"
    return
  fi
  local archive=$pack/$name.tar.gz
  [ -f "$archive" ] || { fail "no $name.tar.gz: $(ls "$pack")"; return; }
  local entries
  entries=$(tar tzf "$archive")
  local e
  for e in install.sh desktop/$APP_ID.desktop desktop/$APP_ID.metainfo.xml \
           desktop/icons/hicolor/256x256/apps/$APP_ID.png desktop/icons/hicolor/scalable/apps/$APP_ID.svg \
           sleevefind/SleeveFind sleevefind/Updater sleevefind/sleevefind-cli sleevefind/Plugins/Platterbox.so \
           sleevefind/languages/de/SleeveFind.mo sleevefind/images/de.png; do
    grep -qxF "$name/$e" <<<"$entries" || fail "the archive lacks $name/$e"
  done
  mkdir -p "$tmp/clean"
  tar xzf "$archive" -C "$tmp/clean" || { fail "the archive does not unpack"; return; }
  local release=$tmp/clean/$name
  expect "the archive holds the whole program folder" same_as_dist "$release/sleevefind"
  expect "install.sh is executable in the archive" test -x "$release/install.sh"

  # Unpacked and installed as the README says: ./install.sh.
  local home="$tmp/home of o'neil"
  mkdir -p "$home"
  out=$(cd "$release" && env -u XDG_DATA_HOME HOME="$home" ./install.sh 2>&1) ||
    { fail "./install.sh from the unpacked archive failed: $out"; return; }
  check_installation "$home/.local/share" "$home/.local/bin" "$home"
}

# ---------------------------------------------------------------------------
case_errors() {
  local home=$tmp/home
  mkdir -p "$home"
  run_install "$home" -- --help || fail "--help fails: $out"
  local word
  for word in --prefix --uninstall --purge SleeveFind.ini; do
    grep -q -- "$word" <<<"$out" || fail "--help does not mention $word"
  done
  # Wrong use: exit 2 with a message; failures: exit 1 with a message.
  local cases=(
    "2|unknown argument|--frobnicate"
    "2|goes with --uninstall|--purge"
    "2|needs a folder|--prefix"
    "1|holds no program folder|--from $tmp/nowhere"
    "1|cannot make the folder|--from $build --prefix $tmp/file/below"
  )
  echo "a file" > "$tmp/file"
  local c rc msg args
  for c in "${cases[@]}"; do
    IFS='|' read -r rc msg args <<<"$c"
    # shellcheck disable=SC2086
    run_install "$home" -- $args
    local got=$?
    [ $got -eq "$rc" ] || fail "install.sh $args: exit $got, expected $rc ($out)"
    grep -q -- "$msg" <<<"$out" || fail "install.sh $args: no '$msg' in: $out"
  done
  expect "failed runs leave HOME empty" test -z "$(ls -A "$home")"

  # From the repository without --from it takes build/ beside scripts/.
  mkdir -p "$tmp/repo/scripts"
  cp "$installer" "$tmp/repo/scripts/install.sh"
  ln -s "$build" "$tmp/repo/build"
  INSTALLER=$tmp/repo/scripts/install.sh run_install "$home" -- ||
    fail "install.sh in a repository without --from failed: $out"
  expect "the repository's build/dist was installed" same_as_dist "$home/.local/share/sleevefind"
}

# ---------------------------------------------------------------------------
# Links planted in the installation's folders: nothing outside it is written
# or removed through them.
case_links() {
  local home=$tmp/home app=$tmp/home/.local/share/sleevefind
  mkdir -p "$home"
  must_install "$home" -- --from "$build"

  # A folder of the installation swapped for a link to another folder.
  local victim=$tmp/victim
  mkdir -p "$victim"
  echo precious > "$victim/Platterbox.so"
  rm -rf "$app/Plugins"
  ln -s "$victim" "$app/Plugins"
  if run_install "$home" -- --from "$build"; then fail "installing through a planted folder link succeeded"; fi
  grep -q "outside the installation" <<<"$out" || fail "no word of the link: $out"
  expect "installing writes nothing through the link" grep -qx precious "$victim/Platterbox.so"
  expect "nothing new behind the link" test "$(ls -A "$victim")" = Platterbox.so
  if run_install "$home" -- --uninstall; then fail "uninstalling with a planted folder link did not say so"; fi
  expect "uninstalling removes nothing through the link" grep -qx precious "$victim/Platterbox.so"
  grep -q "not removed" <<<"$out" || fail "no word of the files left alone: $out"
  expect "the rest was removed" test ! -e "$app/SleeveFind"
  # The record stays for what was left, so a later run can finish the job.
  expect "the manifest is kept" grep -qxF "f $app/Plugins/Platterbox.so" "$app/install-manifest.txt"
  expect "the manifest forgets what was removed" bash -c '! grep -qxF "f $1/SleeveFind" "$1/install-manifest.txt"' _ "$app"
  rm "$app/Plugins"
  must_install "$home" -- --uninstall
  expect "with the link gone, uninstalling finishes" test ! -e "$app"

  # Links planted where staging files go: their targets stay as they were.
  local home2=$tmp/home2 app2=$tmp/home2/.local/share/sleevefind
  mkdir -p "$home2/.local/bin" "$app2"
  printf 'precious\n' > "$tmp/victim-launcher"
  printf 'precious\n' > "$tmp/victim-program"
  chmod 644 "$tmp/victim-launcher" "$tmp/victim-program"
  ln -s "$tmp/victim-launcher" "$home2/.local/bin/sleevefind.installing"
  ln -s "$tmp/victim-program" "$app2/SleeveFind.installing"
  ln -s "$tmp/victim-manifest" "$app2/install-manifest.txt.installing"
  must_install "$home2" -- --from "$build"
  local v
  for v in victim-launcher victim-program; do
    expect "$v is not overwritten" grep -qx precious "$tmp/$v"
    expect "$v is not made executable" test "$(stat -c %a "$tmp/$v")" = 644
  done
  expect "no manifest made through a link" test ! -e "$tmp/victim-manifest"
  expect "the launcher is in place" grep -q "exec '$app2/SleeveFind'" "$home2/.local/bin/sleevefind"
  expect "the program is in place" cmp -s "$dist/SleeveFind" "$app2/SleeveFind"
}

# ---------------------------------------------------------------------------
# Relative and roundabout folder names install and uninstall alike.
case_paths() {
  local work=$tmp/work home=$tmp/home
  mkdir -p "$work/sub" "$home"
  cd "$work" || exit 1
  must_install "$home" -- --prefix ./p --from "$build"
  check_installation "$work/p/share" "$work/p/bin" "$work/p"
  expect "the manifest names plain paths" bash -c '! grep -q "/\./\|/\.\./" "$1"' _ "$work/p/share/sleevefind/install-manifest.txt"
  # From elsewhere, named otherwise.
  cd "$work/sub" || exit 1
  must_install "$home" -- --uninstall --prefix ../sub/./../p
  expect "everything the installation made is gone" test ! -e "$work/p"
  cd "$tmp" || exit 1

  # XDG_DATA_HOME with a detour.
  local home2=$tmp/home2
  mkdir -p "$home2/x"
  must_install "$home2" XDG_DATA_HOME="$home2/x/../data" -- --from "$build"
  check_installation "$home2/data" "$home2/.local/bin" "$home2"
  must_install "$home2" XDG_DATA_HOME="$home2/data/" -- --uninstall
  expect "uninstalled under the plain name" test ! -e "$home2/data/sleevefind"
}

# ---------------------------------------------------------------------------
# As root the installer refuses folders another user owns or may write to.
case_root() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "root: needs root, skipped"
    exit 77
  fi
  local home=$tmp/roothome theirs=$tmp/theirs open=$tmp/open sticky=$tmp/sticky
  mkdir -p "$home" "$theirs" "$open" "$sticky"
  chown 65534:65534 "$theirs"
  chmod 777 "$open"
  chmod 1777 "$sticky"
  ln -s "$theirs" "$tmp/via-link"
  local c prefix msg
  for c in "$theirs/sf|belongs to" "$theirs|belongs to" "$open/sf|other users can write" \
           "$tmp/via-link/sf|belongs to"; do
    IFS='|' read -r prefix msg <<<"$c"
    if run_install "$home" -- --prefix "$prefix" --from "$build"; then fail "root installed into $prefix"; fi
    grep -q "$msg" <<<"$out" || fail "--prefix $prefix: no '$msg' in: $out"
  done
  expect "nothing written into the other user's folder" test -z "$(ls -A "$theirs")"
  expect "nothing written into the open folder" test -z "$(ls -A "$open")"

  # A sticky folder such as /tmp keeps others off root's own folders in it.
  must_install "$home" -- --prefix "$sticky/sf" --from "$build"
  check_installation "$sticky/sf/share" "$sticky/sf/bin" "$sticky/sf"
  # A folder in the installation handed to another user stops uninstalling
  # before anything is removed.
  chown 65534:65534 "$sticky/sf/share/sleevefind/Plugins"
  if run_install "$home" -- --uninstall --prefix "$sticky/sf"; then fail "root uninstalled from another user's folder"; fi
  grep -q "belongs to" <<<"$out" || fail "no word of the other user's folder: $out"
  expect "nothing was removed" test -x "$sticky/sf/share/sleevefind/SleeveFind"
  chown 0:0 "$sticky/sf/share/sleevefind/Plugins"
  must_install "$home" -- --uninstall --prefix "$sticky/sf"
}

"case_$case"
if [ $failures -gt 0 ]; then
  echo "$case: $failures check(s) failed" >&2
  exit 1
fi
echo "$case: all checks passed"
