#!/usr/bin/env bash
# The Windows installer end to end, as a user meets it, under Wine on a virtual X server with
# Qt's real windows platform:
#   1. the installer, silent and for the current user, into a Wine prefix of its own;
#   2. the installed orvelin.exe started on a TIS-620 file by its Windows path;
#   3. its caption;
#   4. "Save Type UTF8" and "Save Type ANSI" through the real menu and dialogs, by X key events;
#   5. the saved bytes against what the Linux editor saves from the same file by the same keys;
#   6. the uninstaller, silent, and then, once Windows has restarted (which takes the
#      uninstaller's own copy in the temporary folder), nothing of Orvelin left in the prefix's
#      files or registry.
#   installer-test.sh <orvelin-setup-*.exe> <Linux orvelin> [<screenshot.png>]
# Fails (never passes quietly) where Wine, Xvfb or xdotool is missing.
set -uo pipefail
setup=$(realpath "$1")
linux_orvelin=$(realpath "$2")
shot=${3:-}
work=$(mktemp -d)
trap 'kill ${app:-} ${xvfb:-} 2>/dev/null; [[ -n ${WINEPREFIX:-} ]] && wineserver -k 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
fail() {
  [[ -n ${DISPLAY:-} && -n $shot ]] && import -window root "$shot"
  echo "installer-test: $*" >&2
  exit 1
}

for tool in Xvfb xdotool wineserver wineboot; do
  command -v "$tool" >/dev/null || fail "no $tool (tools/install-deps.sh)"
done
wine=$(command -v wine64 || { [[ -x /usr/lib/wine/wine64 ]] && echo /usr/lib/wine/wine64; } || true)
[[ -n $wine ]] || fail "no wine64 (tools/install-deps.sh windows)"
[[ -f $setup ]] || fail "no installer at $1"
[[ -x $linux_orvelin ]] || fail "no Linux editor at $2"

. "$(dirname "$0")/../app/x-session.sh"
X_SESSION_SCREEN=1280x800x24 x_session_start installer-test xdotool
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run

USER=$(id -un)
export USER WINEPREFIX=$work/prefix WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
wineboot --init >/dev/null 2>&1 || fail "wineboot could not make a prefix"
wineserver -w
# What the prefix holds before the installer: files and registry, to compare after.
snapshot() { # -> files, then the registry's lines naming Orvelin
  (cd "$WINEPREFIX/drive_c" && find . -path ./windows -prune -o -print | sort)
  grep -ih orvelin "$WINEPREFIX"/*.reg
}
snapshot >"$work/before"

# 1. Install.
"$wine" "$setup" /S /CurrentUser || fail "the installer failed ($?)"
wineserver -w
folder="$WINEPREFIX/drive_c/users/$USER/AppData/Local/Programs/Orvelin"
[[ -f $folder/orvelin.exe && -f $folder/orvelin-conv.exe && -f $folder/uninstall.exe ]] ||
  fail "not installed in $folder: $(ls "$folder" 2>&1)"
[[ -f $folder/libthai/thbrk.tri && -f $folder/thai.dll && -f $folder/platforms/qwindows.dll ]] ||
  fail "the installed folder lacks libthai's dictionary or Qt's platform"
[[ -f "$WINEPREFIX/drive_c/users/$USER/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Orvelin.lnk" ]] ||
  fail "no Start-menu entry"
for ext in .php .php3 .phtml .inc; do
  "$wine" reg query "HKCU\\Software\\Classes\\$ext\\OpenWithProgids" /v Orvelin.php >/dev/null 2>&1 ||
    fail "Orvelin is not under Open with for $ext"
  "$wine" reg query "HKCU\\Software\\Classes\\$ext" /ve 2>/dev/null | grep -q Orvelin &&
    fail "the installer made Orvelin the default program of $ext"
done

# The file: Thai with marks above and below, and a line of ASCII, in TIS-620.
mkdir "$work/linux" "$work/windows"
printf '<?php\n// \xb7\xd5\xe8\xb9\xd5\xe8 \xca\xc7\xd1\xca\xb4\xd5\n$x = "\xa1\xd8\xe9\xa7 \xbb\xc5\xd2";\necho $x;\n' >"$work/linux/thai.php"
cp "$work/linux/thai.php" "$work/windows/thai.php"

keys() { for k in "$@"; do xdotool key "$k"; sleep 0.4; done; }
visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
wait_for() { # title regex
  for _ in $(seq 150); do [[ -n $(visible "$1") ]] && return 0; sleep 0.2; done
  return 1
}
# Both saves through the menu and the dialog, each to a new name in the file's folder.
save_as() { # menu keys..., name
  local name=${*: -1}
  xdotool windowfocus --sync "$window" 2>/dev/null
  sleep 0.5
  keys "${@:1:$#-1}"
  wait_for '^Save PHP file as$' || fail "$name: no save dialog"
  sleep 1
  xdotool key ctrl+a
  xdotool type --delay 60 "$name"
  keys Return
  for _ in $(seq 100); do [[ -s $dir/$name ]] && break; sleep 0.2; done
  [[ -s $dir/$name ]] || fail "$name: not saved in $dir"
}
run_editor() { # folder, caption wanted, command...
  dir=$1
  local caption=$2
  shift 2
  (cd "$dir" && exec "$@" 2>>"$work/err") &
  app=$!
  window=
  for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --name '^Orvelin\.' 2>/dev/null | head -n 1)
    [[ -n $window ]] && break
    sleep 0.2
  done
  [[ -n $window ]] || fail "no Orvelin window from $*"
  for _ in $(seq 50); do [[ $(xdotool getwindowname "$window") == "$caption" ]] && break; sleep 0.2; done
  [[ $(xdotool getwindowname "$window") == "$caption" ]] ||
    fail "caption: $(xdotool getwindowname "$window"), want $caption"
  sleep 1
  [[ -n $shot && $dir == "$work/windows" ]] && import -window root "$shot"
  save_as F10 Down Down Down Right Down Return utf8.php
  save_as F10 Down Down Down Right Return ansi.php
  kill "$app" 2>/dev/null
  wait "$app" 2>/dev/null
  app=
}

# 2-4. The installed editor on the file by its Windows path, then the Linux one.
windows_file="Z:${work//\//\\}\\windows\\thai.php"
run_editor "$work/windows" "Orvelin. [$windows_file]" \
  "$wine" "C:\\users\\$USER\\AppData\\Local\\Programs\\Orvelin\\orvelin.exe" "$windows_file"
wineserver -w
run_editor "$work/linux" "Orvelin. [$work/linux/thai.php]" env -u QT_QPA_PLATFORM "$linux_orvelin" thai.php

# 5. The same bytes.
for name in utf8.php ansi.php; do
  cmp "$work/linux/$name" "$work/windows/$name" ||
    fail "$name: the Windows editor saved other bytes than the Linux one"
done
grep -q $'\xe0\xb8\x97\xe0\xb8\xb5\xe0\xb9\x88' "$work/windows/utf8.php" || fail "utf8.php holds no Thai in UTF-8"
cmp <(sed 's/$/\r/' "$work/windows/thai.php") "$work/windows/ansi.php" ||
  fail "ansi.php is not the TIS-620 file with CR LF breaks"

# 6. Uninstall: nothing of it left.
"$wine" "C:\\users\\$USER\\AppData\\Local\\Programs\\Orvelin\\uninstall.exe" /S /CurrentUser ||
  fail "the uninstaller failed ($?)"
wineserver -w
for _ in $(seq 50); do [[ ! -e $folder ]] && break; sleep 0.2; wineserver -w; done
# The uninstaller runs from a copy of itself in the temporary folder, which Windows removes at
# the next start: so does Wine's restart.
wineboot --restart >/dev/null 2>&1
wineserver -w
snapshot >"$work/after"
diff "$work/before" "$work/after" >"$work/left" || fail "left behind after uninstalling: $(cat "$work/left")"
echo "installer-test: passed"
