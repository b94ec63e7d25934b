#!/usr/bin/env bash
# Saves as a user makes them, by real X key events under Xvfb:
# - started with a relative path (`orvelin admin/index.php` in the folder above), Save Type
#   UTF8 and Enter in its dialog, and Yes to the question, write admin/index.php, not the
#   index.php of the start folder;
# - a save that fails shows the error box, and Escape dismisses it as OK does: the program
#   goes on with its text, which a second save then writes;
# - a file written on Thai Windows, with bytes that stand for no character, opened and saved
#   with Save Type ANSI comes back byte for byte, only its breaks made CR LF.
#   save-keys-test.sh <path of orvelin>
set -uo pipefail
orvelin=$(realpath "$1")
work=$(mktemp -d)
trap 'kill ${app:-} ${xvfb:-} 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
fail() {
  [[ -n ${SHOT:-} ]] && import -window root "$SHOT" # a look at the screen, when asked for
  echo "save-keys-test: $*" >&2
  exit 1
}

. "$(dirname "$0")/x-session.sh"
x_session_start save-keys-test xdotool
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run
keys() { for k in "$@"; do xdotool key "$k"; sleep 0.3; done; }
visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
wait_for() { # title regex: waits until a window of that title shows
  for _ in $(seq 100); do [[ -n $(visible "$1") ]] && return 0; sleep 0.1; done
  return 1
}
bytes() { od -An -c "$1" | tr -s ' \n' ' '; }
save_utf8() { keys F10 Down Down Down Right Down Return; wait_for '^Save PHP file as$' || fail "$1: no save dialog"; sleep 0.5; }
save_ansi() { keys F10 Down Down Down Right Return; wait_for '^Save PHP file as$' || fail "$1: no save dialog"; sleep 0.5; }

mkdir "$work/admin"
printf '<?php // admin\n' >"$work/admin/index.php"
printf '<?php // top\n' >"$work/index.php"
cd "$work" || fail "no work folder"
x_start_editor "$orvelin" admin/index.php "$work/err"
[[ $(xdotool getwindowname "$window") == "Orvelin. [$work/admin/index.php]" ]] ||
  fail "caption: $(xdotool getwindowname "$window")"

# The dialog offers the opened file, in its folder: Enter, then Yes (Alt+Y) to replace it.
xdotool type --delay 100 zz
sleep 0.3
save_utf8 "relative path"
keys Return
wait_for 'already exists|^Save PHP file as$' || fail "relative path: no question"
keys alt+y
for _ in $(seq 50); do [[ $(bytes admin/index.php) == *z* ]] && break; sleep 0.1; done
[[ $(bytes admin/index.php) == " z z < ? p h p / / a d m i n \r \n " ]] ||
  fail "relative path: admin/index.php holds $(bytes admin/index.php)"
[[ $(bytes index.php) == " < ? p h p / / t o p \n " ]] ||
  fail "relative path: the start folder's index.php was written: $(bytes index.php)"

# A save into a folder that is not there: the error box, and Escape. (Names are typed so that
# the name field's completion list never comes up: it takes the keys that follow.)
xdotool windowfocus --sync "$window"
sleep 0.3
xdotool type --delay 100 y
sleep 0.3
save_utf8 "failed save"
xdotool key ctrl+a
xdotool type --delay 50 no-folder/x.php
keys Return
wait_for '^orvelin$' || fail "failed save: no error box"
keys Escape
for _ in $(seq 30); do [[ -z $(visible '^orvelin$') ]] && break; sleep 0.1; done
[[ -z $(visible '^orvelin$') ]] || fail "failed save: Escape left the error box up"
sleep 0.5
kill -0 "$app" 2>/dev/null || fail "failed save: Escape on the error box ended the program"

# The text is still there: saved to a new file, it holds both edits.
xdotool windowfocus --sync "$window"
sleep 0.3
save_utf8 "after the error"
xdotool key ctrl+a
xdotool type --delay 50 after.php
keys Return
for _ in $(seq 50); do [[ -s admin/after.php ]] && break; sleep 0.1; done
[[ $(bytes admin/after.php) == " z z y < ? p h p / / a d m i n \r \n " ]] ||
  fail "after the error: admin/after.php holds $(bytes admin/after.php)"
grep -q 'Unable to create file' "$work/err" && fail "the error went to standard error"

# Thai Windows' ellipsis, quotes, bullet, dashes and euro sign, and bytes that stand for no
# character (two of which spell U+06C1 in the editor): Open, then Save Type ANSI.
printf '// \xa1\xd2\xc3\x85 \x93\xb7\xb4\xca\xcd\xba\x94 \x95 \x96 \x97 \x80 5\n$x = "\xa1\x81\xa2\xfc\xdb\x81";\n' >win874.php
xdotool windowfocus --sync "$window"
sleep 0.3
keys F10 Down Down Return
wait_for '^Open PHP existing file$' || fail "Windows-874: no open dialog"
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 50 "$work/win874.php"
keys Return
for _ in $(seq 50); do [[ $(xdotool getwindowname "$window") == *win874.php* ]] && break; sleep 0.1; done
[[ $(xdotool getwindowname "$window") == *win874.php* ]] || fail "Windows-874: not opened"
xdotool windowfocus --sync "$window"
sleep 0.3
save_ansi "Windows-874"
xdotool key ctrl+a
xdotool type --delay 50 back.php
keys Return
for _ in $(seq 50); do [[ -s back.php ]] && break; sleep 0.1; done
want=$(sed 's/$/\r/' win874.php | od -An -c | tr -s ' \n' ' ')
[[ $(bytes back.php) == "$want" ]] || fail "Windows-874: saved $(bytes back.php), want $want"
echo "save-keys-test: passed"
