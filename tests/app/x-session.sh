# Sourced by the tests that drive the built editor under a virtual X server: starts Xvfb on a
# display it picks free itself and exports DISPLAY, or exits 0 with a note when the tools are
# missing (X_SESSION_SCREEN sets the screen, 1024x768x24 by default). The caller's EXIT trap
# must end "$xvfb".
#   x_session_start <test name> <tools...>
x_session_start() {
  local name=$1 tool
  shift
  for tool in Xvfb "$@"; do
    command -v "$tool" >/dev/null ||
      { echo "$name: no $tool: the part under X is skipped"; exit 0; }
  done
  local said
  said=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${X_SESSION_SCREEN:-1024x768x24}" -nolisten tcp 3>"$said" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do
    [[ -s $said ]] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  display=:$(head -n 1 "$said")
  rm -f "$said"
  [[ $display != : ]] || { echo "$name: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=$display
}

# Starts the editor <orvelin> on <file> (stderr appended to <err>), waits until its window shows
# the file, and gives that window the keyboard (there is no window manager to do it). Sets
# "$app" (its PID) and "$window"; calls the caller's fail() when no window comes.
#   x_start_editor <orvelin> <file> <err>
x_start_editor() {
  local name
  name=$(basename "$2")
  env -u QT_QPA_PLATFORM "$1" "$2" 2>>"$3" &
  app=$!
  # A loaded machine (the whole suite at once) can take its time to show the first window.
  window=$(timeout 60 xdotool search --sync --onlyvisible --class orvelin | head -n 1)
  [[ -n $window ]] || fail "no window of class orvelin appeared"
  for _ in $(seq 50); do [[ $(xdotool getwindowname "$window") == *"$name"* ]] && break; sleep 0.1; done
  xdotool windowfocus --sync "$window"
  sleep 0.5
}
