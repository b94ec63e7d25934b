#!/usr/bin/env bash
# The wait for the package manager's lock that tools/install-deps.sh does before apt-get: with
# a lock file of its own held by another process, the wait says who holds it, lasts until it
# is let go, and gives up with a message at its time limit; a free lock is passed silently.
#   apt-lock-test.sh <source folder>
set -uo pipefail
. "$1/tools/apt-lock.sh"
work=$(mktemp -d)
trap 'kill ${holder:-} 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "apt-lock-test: $*" >&2; exit 1; }
for tool in lslocks python3; do
  command -v $tool >/dev/null || { echo "apt-lock-test: no $tool: skipped"; exit 77; }
done
apt_lock_paths=("$work/other" "$work/lock-frontend")

# Holds $work/lock-frontend for $1 seconds, in the background, as a second apt-get would.
hold() {
  rm -f "$work/lock-frontend.held"
  python3 -c 'import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT)
fcntl.lockf(fd, fcntl.LOCK_EX)
open(sys.argv[1] + ".held", "w").close()
time.sleep(float(sys.argv[2]))' "$work/lock-frontend" "$1" &
  holder=$!
  for _ in $(seq 100); do [[ -e $work/lock-frontend.held ]] && return; sleep 0.05; done
  fail "the lock was not taken"
}

# Free: no word, no wait.
out=$(apt_lock_wait tester 2>&1) || fail "a free lock failed: $out"
[[ -z $out ]] || fail "a free lock said: $out"

# Held for 3 s: one message naming the holder, and the wait ends once it is let go.
hold 3
start=$SECONDS
out=$(apt_lock_wait tester 2>&1) || fail "the wait failed: $out"
((SECONDS - start >= 1)) || fail "did not wait for the lock"
kill -0 "$holder" 2>/dev/null && fail "returned while the lock was held"
[[ $out == "tester: waiting for the package manager's lock, held by python3 (PID $holder) (up to 10 minutes)" ]] ||
  fail "said: $out"
wait "$holder"

# Held past the limit: gives up with a message and a failing status.
hold 30
apt_lock_timeout=2
out=$(apt_lock_wait tester 2>&1) && fail "gave no failure at the limit"
[[ $out == *"still held by python3 (PID $holder); try again later" ]] || fail "at the limit said: $out"
echo "apt-lock-test: passed"
