#!/usr/bin/env bash
# The menu reached from the keyboard as a user reaches it, by real key events under Xvfb: Alt
# alone or F10 selects "File", the arrow keys walk the menus, Enter chooses, Escape gives the
# keys back to the editor.
#   menu-keys-test.sh <path of orvelin>
set -uo pipefail
orvelin=$1
work=$(mktemp -d)
trap 'kill ${app:-} ${xvfb:-} 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "menu-keys-test: $*" >&2; exit 1; }

. "$(dirname "$0")/x-session.sh"
x_session_start menu-keys-test xdotool
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run

# Starts the editor on first.php, with the keyboard.
start() {
  printf '<?php // x\n' >"$work/first.php"
  x_start_editor "$orvelin" "$work/first.php" "$work/err"
}
keys() { for k in "$@"; do xdotool key "$k"; sleep 0.3; done; }
# Waits for the program to end and checks it ended by Exit, with status 0.
ended() {
  local status
  for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app" 2>/dev/null && fail "$1: the program did not end"
  wait "$app"
  status=$?
  app=
  ((status == 0)) || fail "$1: exit status $status"
}
dialog() { timeout 10 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1; }

# F10 and Escape: back in the editor, typing goes into the text. Then F10 walks to
# Save > Save Type UTF8, whose dialog saves the typed text (with CR LF) as out.php.
start
keys F10 Escape
xdotool type --delay 100 zz
sleep 0.3
keys F10 Down Down Down Right Down Return
save=$(dialog "Save PHP file as")
[[ -n $save ]] || fail "F10 walk: no save dialog"
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 50 out.php
keys Return
for _ in $(seq 50); do [[ -s $work/out.php ]] && break; sleep 0.1; done
[[ $(od -An -c "$work/out.php" | tr -s ' ') == " z z < ? p h p / / x \r \n" ]] ||
  fail "F10 walk: out.php holds $(od -An -c "$work/out.php")"
[[ $(xdotool getwindowname "$window") == "Orvelin. [$work/out.php]" ]] ||
  fail "F10 walk: caption $(xdotool getwindowname "$window")"
# F10, Down to Exit (past the separator), Enter. (The closed dialog leaves the keyboard
# nowhere without a window manager.)
xdotool windowfocus --sync "$window"
sleep 0.3
keys F10 Down Down Down Down Return
ended "F10 walk to Exit"

# Alt alone: the same walks to Open (its dialog comes and Escape closes it) and to Exit.
start
keys Alt_L Down Down Return
[[ -n $(dialog "Open PHP existing file") ]] || fail "Alt walk: no open dialog"
sleep 0.5
keys Escape
for _ in $(seq 50); do [[ -z $(xdotool search --onlyvisible --name '^Open PHP existing file$') ]] && break; sleep 0.1; done
[[ -z $(xdotool search --onlyvisible --name '^Open PHP existing file$') ]] || fail "Alt walk: the open dialog stayed"
xdotool windowfocus --sync "$window"
sleep 0.3
keys Alt_L Down Down Down Down Return
ended "Alt walk to Exit"

[[ ! -s $work/err ]] || fail "the program said: $(cat "$work/err")"
echo "menu-keys-test: passed"
