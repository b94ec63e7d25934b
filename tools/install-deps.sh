#!/usr/bin/env bash
# Installs the Debian 12 packages Orvelin needs, by group:
#   install-deps.sh              # everything: build, run, test, package, GUI checks (tools/test.sh)
#   install-deps.sh all          # the same
#   install-deps.sh run          # what building and starting the editor takes (tools/run.sh)
#   install-deps.sh GROUP...     # any of: build runtime fonts test packaging windows gui-check
# Idempotent: prints nothing and touches nothing when all packages are present.
set -euo pipefail

declare -A group=(
  # compiler, build tools, Qt 6 and QScintilla headers, libthai's (with libdatrie's), whose
  # dictionary weighs the repair of double-encoded Thai
  [build]="build-essential cmake ninja-build pkg-config qt6-base-dev libqscintilla2-qt6-dev libthai-dev"
  # the Qt 6 libraries, the xcb and offscreen platform plugins; libthai and its dictionary,
  # which Qt opens at run time to find Thai words
  [runtime]="libqscintilla2-qt6-15 libqt6gui6 libqt6widgets6 libthai0 libthai-data"
  # "Courier" resolves to Nimbus Mono PS; Thai, Lao, Khmer, Myanmar, Malayalam and
  # Mongolian glyphs
  [fonts]="fontconfig fonts-urw-base35 fonts-thai-tlwg fonts-noto-core"
  # the test suites, the benchmarks, the fuzz targets (clang, libFuzzer), the format check,
  # the clang-tidy check and Python, in which it and the rules check read the sources,
  # bash-completion, under which the converter's completion is tested too, and hunspell-th for
  # its Thai word list, which the repair of double-encoded lines must leave alone
  [test]="clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev clang-format clang-tidy python3 bash-completion hunspell-th"
  # the .deb's Depends (dpkg-shlibdeps), the hardening flags (dpkg-buildflags), checks of the
  # installed metadata and of the package
  [packaging]="dpkg-dev appstream desktop-file-utils lintian"
  # the start test, tools/screenshot.sh and checks by hand: a virtual X server, window
  # properties, screenshots, real X events, a window manager for title bars; a D-Bus session
  # with the accessibility bus and a client of it (pyatspi), for the accessibility tests under X
  # the Windows build (tools/build-windows.sh): the mingw-w64 cross compiler with POSIX threads
  # (std::thread), the host's Qt tools of the cross-built Qt's version (moc, rcc, uic),
  # dpkg-source for Debian's source packages, NSIS for the installer, ImageMagick for the
  # program's icon, the fonts and the dictionary it ships; Wine for its tests
  [windows]="g++-mingw-w64-x86-64-posix mingw-w64-tools qt6-base-dev-tools dpkg-dev nsis imagemagick fonts-urw-base35 fonts-thai-tlwg libthai-data wine64 wine"
  [gui-check]="xvfb xauth xdotool x11-utils imagemagick x11-xkb-utils openbox dbus-daemon dbus-bin at-spi2-core python3-pyatspi"
)
order=(build runtime fonts test packaging windows gui-check)

wanted=()
(($# == 0)) && set -- all
for arg in "$@"; do
  case $arg in
    all) wanted+=("${order[@]}") ;;
    run) wanted+=(build runtime fonts) ;;
    *)
      [[ -n ${group[$arg]+set} ]] || {
        echo "install-deps: unknown group '$arg' (all, run, ${order[*]})" >&2
        exit 2
      }
      wanted+=("$arg") ;;
  esac
done

packages=()
for g in "${wanted[@]}"; do
  read -ra list <<<"${group[$g]}"
  packages+=("${list[@]}")
done

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$p")
done
((${#missing[@]} == 0)) && exit 0
# A package named by two groups is installed once.
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)

sudo=()
if ((EUID != 0)); then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi

echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
. "$(dirname "$0")/apt-lock.sh"
# dpkg's lock is also waited for by apt-get itself, for the moment between two apt runs of
# another program when the check above saw it free.
apt_wait=(-o DPkg::Lock::Timeout=$apt_lock_timeout)
apt_lock_wait install-deps "${sudo[@]}" || exit 1
"${sudo[@]}" apt-get "${apt_wait[@]}" update -qq
apt_lock_wait install-deps "${sudo[@]}" || exit 1
"${sudo[@]}" apt-get "${apt_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
