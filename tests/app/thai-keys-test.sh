#!/usr/bin/env bash
# Thai edited by real X key events under Xvfb, as a Thai writer types: the caret steps over
# whole character cells, Delete takes a whole cell, Tab aligns under Thai text by cells, a tone
# mark typed after its consonant joins it, and Ctrl+Right stops at the end of a Thai word. The
# edits are saved by "Save Type UTF8" (reached by F10) and the file's bytes checked.
#   thai-keys-test.sh <path of orvelin>
set -uo pipefail
orvelin=$1
work=$(mktemp -d)
trap 'kill ${app:-} ${xvfb:-} 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "thai-keys-test: $*" >&2; exit 1; }

. "$(dirname "$0")/x-session.sh"
x_session_start thai-keys-test xdotool setxkbmap
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run
# A Thai layout beside the US one, so that xdotool finds keys for Thai characters.
setxkbmap -layout us,th

printf '%s\r\n' 'ที่นี่' 'ที่ x' 'ที่ x' '' 'สวัสดีครับ' 'end' >"$work/in.php"
x_start_editor "$orvelin" "$work/in.php" "$work/err"
keys() { for k in "$@"; do xdotool key "$k"; sleep 0.15; done; }
type() { xdotool type --delay 120 "$1"; sleep 0.3; }

keys End Left           # line 1: before นี่, not between its vowel and tone mark
type X
keys Down Home Right Delete # line 2: Delete takes the space after ที่
keys Down Down Home Tab # line 4: two spaces, under the x of line 3
type y
keys Down Home ctrl+Right # line 5: the end of สวัสดี
type -
keys Down End           # line 6: a consonant and its tone mark, then Left over both
type 'ก่'
keys Left
type Z

keys F10 Down Down Down Right Down Return
save=$(timeout 10 xdotool search --sync --onlyvisible --name '^Save PHP file as$' | head -n 1)
[[ -n $save ]] || fail "no save dialog"
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 50 out.php
keys Return
for _ in $(seq 50); do [[ -s $work/out.php ]] && break; sleep 0.1; done
expected=$(printf '%s\r\n' 'ที่Xนี่' 'ที่x' 'ที่ x' '  y' 'สวัสดี-ครับ' 'endZก่' | od -An -tx1)
[[ $(od -An -tx1 "$work/out.php") == "$expected" ]] ||
  fail "out.php holds: $(cat "$work/out.php")"
[[ ! -s $work/err ]] || fail "the program said: $(cat "$work/err")"
echo "thai-keys-test: passed"
