#!/usr/bin/env bash
# Runs a command on a terminal of its own (a pseudo-terminal from util-linux's `script`), its
# output kept apart from the terminal's and printed afterwards; exits with the command's status.
# Under Wine only a program started from a terminal has a console with a screen, which the
# console tests of the Windows build need.
#   under-a-terminal.sh COMMAND [ARGUMENTS...]
set -euo pipefail
command -v script >/dev/null || { echo "under-a-terminal: no script (util-linux)" >&2; exit 77; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT
printf -v line '%q ' "$@"
status=0
script -qec "$line >$(printf %q "$log") 2>&1" /dev/null >/dev/null 2>&1 </dev/null || status=$?
cat "$log"
exit "$status"
