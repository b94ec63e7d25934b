#!/usr/bin/env bash
# The built editor started as a user starts it: `orvelin --help` and `--version` without a
# display, and `orvelin FILE ...` under Xvfb, where its window must show FILE opened in its
# caption, carry the icon (_NET_WM_ICON) and the class its desktop entry names. Two files
# handed over by a file manager through the desktop entry's Exec line both open.
#   start-test.sh <path of orvelin> <its desktop entry>
set -uo pipefail
orvelin=$1
desktop=$2
work=$(mktemp -d)
trap 'kill ${app:-} ${apps[*]:-} ${xvfb:-} 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "start-test: $*" >&2; exit 1; }

# No display needed to answer --help and --version.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$orvelin" --version) ||
  fail "--version failed without a display"
[[ $out == "orvelin "* ]] || fail "--version said: $out"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$orvelin" --help | grep -q '\[FILE\]' ||
  fail "--help names no FILE"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$orvelin" --help-all | grep -q -- '--help-all' ||
  fail "--help-all failed without a display"

. "$(dirname "$0")/x-session.sh"
x_session_start start-test xdotool xprop

printf '<?php // \xa1\n' >"$work/first.php"
env -u QT_QPA_PLATFORM "$orvelin" "$work/first.php" "$work/second.php" 2>"$work/err" &
app=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --class orvelin | head -n 1)
[[ -n $window ]] || fail "no window of class orvelin appeared"
for _ in $(seq 50); do
  title=$(xdotool getwindowname "$window")
  [[ $title == *first.php* ]] && break
  sleep 0.1
done
[[ $title == "Orvelin. [$work/first.php]" ]] || fail "caption: '$title'"
xprop -id "$window" _NET_WM_ICON | grep -q '_NET_WM_ICON(CARDINAL) = ' || fail "no window icon"
xprop -id "$window" WM_CLASS | grep -q '"orvelin"' || fail "class: $(xprop -id "$window" WM_CLASS)"
grep -q "^orvelin: $work/second.php: not opened (one file at a time)$" "$work/err" ||
  fail "the second file was not named: $(cat "$work/err")"
kill "$app"
wait "$app" 2>/dev/null
app=

# A file manager opens two files as the desktop entry's Exec line says: %f starts the program
# once per file, %F once with them all (when the program opens only the first).
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
read -ra exec_words <<<"$exec_line"
[[ ${exec_words[0]} == orvelin ]] || fail "the desktop entry runs '${exec_words[0]}'"
exec_words[0]=$orvelin
printf '<?php // one\n' >"$work/one.php"
printf '<?php // two\n' >"$work/two.php"
launches=()
case " $exec_line " in
  *" %f "*) for f in one.php two.php; do launches+=("${exec_words[*]/\%f/$work/$f}"); done ;;
  *" %F "*) launches+=("${exec_words[*]/\%F/$work/one.php $work/two.php}") ;;
  *) fail "the desktop entry takes no file: $exec_line" ;;
esac
apps=()
for command in "${launches[@]}"; do
  read -ra words <<<"$command"
  env -u QT_QPA_PLATFORM "${words[@]}" 2>>"$work/err" &
  apps+=($!)
done
for f in one.php two.php; do
  found=
  for _ in $(seq 100); do
    found=$(xdotool search --onlyvisible --name "^Orvelin\. \[$work/$f\]\$" | head -n 1)
    [[ -n $found ]] && break
    sleep 0.1
  done
  [[ -n $found ]] || fail "opened from the desktop entry ($exec_line), $f has no window"
done
echo "start-test: passed"
