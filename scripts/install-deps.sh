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
  clang-14 libclang-rt-14-dev
  imagemagick fonts-dejavu-core
  curl time file
  ccache lld nlohmann-json3-dev libelf-dev
  wrk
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
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
