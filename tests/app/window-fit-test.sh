#!/usr/bin/env bash
# The window on a small screen as a user meets it, under a real window manager (openbox): at
# scale 2 on a 1280 x 800 screen the window is larger than the screen and must be fitted to
# it, centred, its title bar on the screen; at scale 1 it keeps its designed width.
#   window-fit-test.sh <path of orvelin>
set -uo pipefail
orvelin=$1
work=$(mktemp -d)
trap 'kill ${app:-} ${wm:-} ${xvfb:-} 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "window-fit-test: $*" >&2; exit 1; }

. "$(dirname "$0")/x-session.sh"
X_SESSION_SCREEN=1280x800x24 x_session_start window-fit-test xdotool xwininfo xprop openbox
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run
openbox >/dev/null 2>&1 &
wm=$!
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
printf '<?php // fit\n' >"$work/fit.php"

# Starts the editor at scale $1 and sets left, top, right and bottom of its frame and the
# width of its client area, once the window manager has framed it and the window has settled.
frame_at_scale() {
  QT_SCALE_FACTOR=$1 x_start_editor "$orvelin" "$work/fit.php" "$work/err"
  local extents= last= now x y w h l r t b
  for _ in $(seq 50); do
    extents=$(xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p')
    [[ -n $extents ]] && break
    sleep 0.1
  done
  [[ -n $extents ]] || fail "scale $1: the window manager gave no frame"
  IFS=', ' read -r l r t b <<<"$extents"
  for _ in $(seq 30); do # settled: two equal readings 0.3 s apart
    sleep 0.3
    now=$(xwininfo -id "$window" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
      /^  Width/{w=$NF} /^  Height/{h=$NF} END{print x, y, w, h}')
    [[ $now == "$last" ]] && break
    last=$now
  done
  read -r x y w h <<<"$now"
  [[ -n $h ]] || fail "scale $1: no geometry of the window"
  left=$((x - l)) top=$((y - t)) right=$((x + w + r)) bottom=$((y + h + b)) width=$w
  kill "$app"
  wait "$app" 2>/dev/null
  app=
}

frame_at_scale 2
echo "window-fit-test: scale 2: frame ($left, $top)-($right, $bottom) on 1280 x 800"
((left >= 0 && top >= 0)) || fail "scale 2: the frame starts off the screen at ($left, $top)"
((right <= 1280 && bottom <= 800)) || fail "scale 2: the frame ends off the screen at ($right, $bottom)"
# Fitted: it fills the screen less at most a few pixels, and is centred.
((right - left >= 1270 && bottom - top >= 790)) || fail "scale 2: not fitted: $((right - left)) x $((bottom - top))"
((left + right >= 1276 && left + right <= 1284)) || fail "scale 2: not centred across: $left, $right"

frame_at_scale 1
echo "window-fit-test: scale 1: frame ($left, $top)-($right, $bottom), client width $width"
((width == 944)) || fail "scale 1: client width $width, not 944"
((left >= 0 && top >= 0 && right <= 1280 && bottom <= 800)) || fail "scale 1: off the screen"
[[ ! -s $work/err ]] || fail "the program said: $(cat "$work/err")"
echo "window-fit-test: passed"
