#!/usr/bin/env bash
# Runs a Qt test executable on the xcb platform under Xvfb, in a D-Bus session of its own with
# the accessibility bus, for what the offscreen platform lacks: Qt's bridge to assistive
# technology, which passes accessibility events on only while it is connected. Exit 77 (a
# skip) when a tool is missing.
#   under-x.sh <test executable> [arguments]
set -uo pipefail
launcher=/usr/libexec/at-spi-bus-launcher
if [[ -z ${ORVELIN_UNDER_X_SESSION:-} ]]; then
  for tool in dbus-run-session Xvfb xdotool "$launcher"; do
    command -v "$tool" >/dev/null || { echo "under-x: no $tool: skipped"; exit 77; }
  done
  ORVELIN_UNDER_X_SESSION=1 exec dbus-run-session -- bash "$0" "$@"
fi

work=$(mktemp -d)
trap 'kill ${bus:-} ${xvfb:-} 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
. "$(dirname "$0")/x-session.sh"
x_session_start under-x xdotool
"$launcher" --launch-immediately 2>/dev/null &
bus=$!
# Qt asks the session bus for the accessibility bus once, at start: wait until it is there
# (under load the launcher can take a while).
if command -v dbus-send >/dev/null; then
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
      >/dev/null 2>&1 && break
    sleep 0.1
  done
fi
mkdir -m 700 "$work/run"
XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
  ORVELIN_REQUIRE_ACCESSIBILITY=1 QTEST_DISABLE_STACK_DUMP=1 "$@"
