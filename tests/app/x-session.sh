# Sourced by the tests that drive the built editor under a virtual X server: starts Xvfb on a
# free display and exports DISPLAY, or exits 0 with a note when the tools are missing. The
# caller's EXIT trap must end "$xvfb".
#   x_session_start <test name> <tools...>
x_session_start() {
  local name=$1 tool
  shift
  for tool in Xvfb "$@"; do
    command -v "$tool" >/dev/null ||
      { echo "$name: no $tool: the part under X is skipped"; exit 0; }
  done
  local n
  for n in $(seq 0 20); do
    display=:$((90 + RANDOM % 800))
    [[ -e /tmp/.X11-unix/X${display#:} || -e /tmp/.X${display#:}-lock ]] || break
  done
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=$display
  for _ in $(seq 100); do
    [[ -e /tmp/.X11-unix/X${display#:} ]] && xdotool getmouselocation >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "$name: Xvfb did not start on $display" >&2
  exit 1
}
