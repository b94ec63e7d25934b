#!/usr/bin/env bash
# Installs every Debian 12 package Orvelin needs to build, run and test.
# Idempotent: prints nothing and touches nothing when all packages are present.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  qt6-base-dev libqscintilla2-qt6-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # packaging: the .deb's Depends (dpkg-shlibdeps), checks of the installed metadata
  dpkg-dev appstream desktop-file-utils
  # run: the Qt 6 libraries, the xcb and offscreen platform plugins
  libqscintilla2-qt6-15 libqt6gui6 libqt6widgets6
  # fonts: "Courier" resolves to Nimbus Mono PS; Thai, Lao, Khmer, Myanmar,
  # Malayalam and Mongolian glyphs
  fontconfig fonts-urw-base35 fonts-thai-tlwg fonts-noto-core
  # GUI checks (the start test, and by hand): a virtual X server, window properties,
  # screenshots, real X events
  xvfb xauth xdotool x11-utils imagemagick x11-xkb-utils
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$p")
done
((${#missing[@]} == 0)) && exit 0

sudo=()
if ((EUID != 0)); then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi

echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
