#!/usr/bin/env bash
# Takes a screenshot of the editor on a virtual X server: starts Xvfb (1100x760) on a free
# display, optionally a window manager (openbox, for the title bar and its window icon), starts
# the editor on a PHP file with Thai text, waits until its window is mapped and drawn, and writes
# a PNG, stripped and reduced to a 256-colour palette.
#
#   bash tools/screenshot.sh --wm                 # docs/screenshot.png, as committed, from the
#                                                 # newest build*/app/orvelin
#   bash tools/screenshot.sh --wm --binary /usr/bin/orvelin --output /tmp/installed.png
#
# Options:
#   --wm             run openbox, and take the window with its frame (title bar, icon)
#   --binary PATH    the editor to start (default: the newest build*/app/orvelin)
#   --output PATH    the PNG to write (default: docs/screenshot.png)
#   --file PATH      the file to open (default: tools/screenshot/demo.php, Thai text in UTF-8
#                    and TIS-620 lines)
#   --root           take the whole screen rather than the window
#   --keys 'K...'    real key events before the picture, in order: xdotool key names (End,
#                    Down, Tab, ctrl+Right) and type:TEXT to type TEXT (Thai too)
# Needs the "gui-check" group of tools/install-deps.sh (xvfb, xdotool, imagemagick, openbox).
set -euo pipefail
root_dir=$(cd "$(dirname "$0")/.." && pwd)

wm=0 whole_screen=0 binary="" output="$root_dir/docs/screenshot.png" keys=""
file="$root_dir/tools/screenshot/demo.php"
while (($#)); do
  case $1 in
    --wm) wm=1 ;;
    --root) whole_screen=1 ;;
    --binary) binary=${2:?--binary needs a path}; shift ;;
    --output) output=${2:?--output needs a path}; shift ;;
    --file) file=${2:?--file needs a path}; shift ;;
    --keys) keys=${2:?--keys needs keys}; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "screenshot: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
  shift
done

if [[ -z $binary ]]; then
  binary=$(ls -t "$root_dir"/build*/app/orvelin 2>/dev/null | head -1 || true)
  [[ -n $binary ]] || { echo "screenshot: no build*/app/orvelin; build first or give --binary" >&2; exit 2; }
fi
[[ -x $binary ]] || { echo "screenshot: $binary is not an executable" >&2; exit 2; }
[[ -f $file ]] || { echo "screenshot: $file does not exist" >&2; exit 2; }
tools=(Xvfb xdotool import convert)
((wm)) && tools+=(openbox)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null ||
    { echo "screenshot: $tool is missing (bash tools/install-deps.sh gui-check)" >&2; exit 2; }
done

work=$(mktemp -d /tmp/orvelin-screenshot-XXXXXX)
pids=()
cleanup() { # the editor, the window manager, then Xvfb, each by its own PID
  set +e
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null
    wait "${pids[i]}" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Xvfb picks a free display itself and writes its number to the descriptor it is given.
Xvfb -displayfd 3 -screen 0 1100x760x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  [[ -s $work/display ]] && break
  kill -0 "${pids[0]}" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
  sleep 0.05
done
[[ -s $work/display ]] || { echo "screenshot: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"

if ((wm)); then
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=($!)
  # An EWMH window manager names its check window on the root once it manages the screen.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
fi

mkdir -m 700 "$work/runtime"
# The editor opens a copy by its bare name, so the caption shows no folder of this machine; a
# home of its own keeps the user's settings out of the picture.
mkdir "$work/files"
name=$(basename "$file")
cp "$file" "$work/files/$name"
binary=$(realpath "$binary")
(cd "$work/files" && XDG_RUNTIME_DIR=$work/runtime HOME=$work QT_QPA_PLATFORM=xcb \
  exec "$binary" "$name") >"$work/editor.log" 2>&1 &
pids+=($!)

window=$(timeout 20 xdotool search --sync --onlyvisible --class orvelin | head -1) ||
  { echo "screenshot: no editor window appeared" >&2; cat "$work/editor.log" >&2; exit 1; }
# The file is opened from the event loop once the window shows: wait for its name in the caption.
for _ in $(seq 100); do
  [[ $(xdotool getwindowname "$window" 2>/dev/null) == *"$name"* ]] && break
  sleep 0.05
done
sleep 0.5 # the first paint of the text

if [[ -n $keys ]]; then
  command -v setxkbmap >/dev/null && setxkbmap -layout us,th # keys for Thai characters
  xdotool windowfocus --sync "$window"
  read -ra steps <<<"$keys"
  for step in "${steps[@]}"; do
    if [[ $step == type:* ]]; then xdotool type --delay 80 "${step#type:}"; else xdotool key "$step"; fi
    sleep 0.15
  done
  sleep 0.5
fi

if ((whole_screen)); then
  import -window root "$work/shot.png"
elif ((wm)); then
  import -frame -window "$window" "$work/shot.png"
else
  import -window "$window" "$work/shot.png"
fi
mkdir -p "$(dirname "$output")"
convert "$work/shot.png" -strip -colors 256 "PNG8:$output"
echo "screenshot: $output ($(identify -format '%wx%h' "$output"), $(stat -c %s "$output") bytes)" \
  "of $binary, caption '$(xdotool getwindowname "$window")'"
