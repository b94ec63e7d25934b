#!/usr/bin/env bash
# Runs a program of the Windows build under Wine: the build's tests (ctest calls this as the
# cross-compiling emulator) and the programs themselves.
#   wine-run.sh --prefix DIR --dlls DIR[:DIR...] [--fonts DIR] [--thai-dictionary DIR] --
#               PROGRAM.exe [ARGUMENTS...]
# The Wine prefix DIR is made on first use, under a lock, with no desktop integration, and the
# settings the programs read from their environment are put in it: Wine hands a program none of
# the host's QT_* variables. Qt's programs run on the offscreen platform there (a program's
# -platform argument overrides it) with the fonts of DIR, and log to standard error. The DLL
# folders go on Wine's PATH; libthai's dictionary is looked for in the --thai-dictionary folder
# (LIBTHAI_DICTDIR: a test program has none beside it). Exits 127, saying why, where Wine is missing or will not start.
set -euo pipefail

prefix= dlls= fonts= dictionary=
while (($#)); do
  case $1 in
    --prefix) prefix=$2; shift 2 ;;
    --dlls) dlls=$2; shift 2 ;;
    --fonts) fonts=$2; shift 2 ;;
    --thai-dictionary) dictionary=$2; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[[ -n $prefix && $# -gt 0 ]] || { echo "usage: wine-run.sh --prefix DIR --dlls DIRS [--fonts DIR] -- PROGRAM [ARGS]" >&2; exit 2; }

# Debian's wine64 puts its loader outside PATH; its `wine` asks for the 32-bit half as well.
wine=$(command -v wine64 || { [[ -x /usr/lib/wine/wine64 ]] && echo /usr/lib/wine/wine64; } || command -v wine || true)
[[ -n $wine ]] || { echo "wine-run: Wine is not installed (tools/install-deps.sh windows)" >&2; exit 127; }

export WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all} WINEARCH=win64
# No menu entries, file associations or Mono/Gecko installers in the host's desktop.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d;mscoree=d;mshtml=d"

# A Windows path for a host path (Wine maps the host's root to Z:).
windows_path() { local p; p=$(realpath -m "$1"); echo "Z:${p//\//\\}"; }

mkdir -p "$(dirname "$prefix")"
(
  flock 9
  if [[ ! -e $prefix/.orvelin-ready ]]; then
    rm -rf "$prefix"
    wineboot --init >/dev/null 2>&1 || { echo "wine-run: wineboot could not make $prefix" >&2; exit 127; }
    reg() { "$wine" reg add 'HKCU\Environment' /v "$1" /d "$2" /f >/dev/null 2>&1; }
    reg QT_QPA_PLATFORM offscreen
    reg QT_FORCE_STDERR_LOGGING 1
    reg QTEST_DISABLE_STACK_DUMP 1
    [[ -n $fonts ]] && reg QT_QPA_FONTDIR "$(windows_path "$fonts")"
    wineserver -w 2>/dev/null || true
    touch "$prefix/.orvelin-ready"
  fi
) 9>"$prefix.lock"

path=
IFS=: read -ra folders <<<"$dlls"
for f in "${folders[@]}"; do
  [[ -n $f ]] && path+="${path:+;}$(windows_path "$f")"
done
export WINEPATH=$path
[[ -n $dictionary ]] && export LIBTHAI_DICTDIR="$(windows_path "$dictionary")"
exec "$wine" "$@"
