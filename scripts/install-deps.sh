#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test SleeveFind.
# Skips what is already present; needs root (or sudo) only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git
  libwxgtk3.2-dev libx11-dev
  libcurl4-openssl-dev
  zlib1g-dev
  libssl-dev
  libsqlite3-dev
  libcpp-httplib-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  gettext
  xvfb xauth
  openbox
  clang-14 libclang-rt-14-dev
  imagemagick fonts-dejavu-core
  curl time file
  ccache lld nlohmann-json3-dev libelf-dev
  wrk nginx openssl
  desktop-file-utils appstream gtk-update-icon-cache
  x11-utils python3-gi gir1.2-glib-2.0
  librsvg2-bin
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# nginx is only run by the tests, each with its own configuration: its package
# must not start a system service on port 80. policy-rc.d (101: action not
# allowed) stops that for this install, unless the machine has one already.
policy=/usr/sbin/policy-rc.d
own_policy=0
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
  $SUDO chmod 755 "$policy"
  own_policy=1
fi
remove_policy() { if [ $own_policy -eq 1 ]; then $SUDO rm -f "$policy"; fi; }
trap remove_policy EXIT
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
