#!/usr/bin/env bash
# A live overwrite is never "put back" under it by a run that cannot see its writer: one
# orvelin-conv writes a big hard-linked file in place from inside a PID namespace of its own (as
# in a container, or on a second machine sharing the home folder), while runs on the host, with
# the same cache folder, look at the copies it keeps. They must leave its copy alone; the file
# ends converted, and no copy is left. Root only (a PID namespace takes it); exit 77 otherwise.
#   pid-namespace-test.sh <path of orvelin-conv>
set -uo pipefail
conv=$(realpath "$1")
((EUID == 0)) || { echo "pid-namespace-test: needs root: skipped"; exit 77; }
unshare --pid --fork --mount-proc true 2>/dev/null || { echo "pid-namespace-test: no PID namespace here: skipped"; exit 77; }
work=$(mktemp -d)
trap 'kill ${writer:-} 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "pid-namespace-test: $*" >&2; exit 1; }
export XDG_CACHE_HOME=$work/cache
mkdir -p "$work/cache" "$work/tree"

# 200 MB of TIS-620 lines, with a second name so that it is written in place.
python3 -c '
import sys
line = b"$m[] = \x27" + bytes(range(0xA1, 0xDB)) + b"\x27;\n"
with open(sys.argv[1], "wb") as f:
    f.write(b"<?php\n" + line * (200 * 1024 * 1024 // len(line)))' "$work/tree/big.php"
ln "$work/tree/big.php" "$work/big-other-name.php"
printf '<?php\n' >"$work/other.php"
"$conv" -q -o "$work/expected" "$work/tree/big.php" || fail "the reference conversion failed"

# Inside, the writer takes a process number near the top, which no process on the host has:
# "is process N alive?" asked on the host would say no.
high=$(($(cat /proc/sys/kernel/pid_max) - 20))
unshare --pid --fork --mount-proc bash -c 'echo "$1" >/proc/sys/kernel/ns_last_pid && "$2" -q --overwrite "$3"' \
  - "$high" "$conv" "$work/tree/big.php" &
writer=$!
# Wait until the writer's copy of the old bytes is there, then look as the host would.
for _ in $(seq 300); do compgen -G "$work/cache/orvelin/orvelin-old-*" >/dev/null && break; sleep 0.05; done
compgen -G "$work/cache/orvelin/orvelin-old-*" >/dev/null || fail "the writer kept no copy (too fast to see?)"
looks=0
while kill -0 "$writer" 2>/dev/null; do
  out=$("$conv" --check "$work/other.php" 2>&1; "$conv" "$work/other.php" 2>&1)
  [[ $out != *"put back"* && $out != *"kept in"* ]] || fail "a host run touched or named the live writer's copy: $out"
  looks=$((looks + 1))
done
wait "$writer" || fail "the writer failed"
writer=
((looks > 0)) || fail "no host run looked while the writer was at work"
cmp -s "$work/tree/big.php" "$work/expected/big.php" || fail "the file is not the converted one"
cmp -s "$work/big-other-name.php" "$work/expected/big.php" || fail "its other name does not see it"
! compgen -G "$work/cache/orvelin/orvelin-*" >/dev/null || fail "a copy is left: $(ls "$work/cache/orvelin")"
echo "pid-namespace-test: passed ($looks looks by the host while the writer was at work)"
