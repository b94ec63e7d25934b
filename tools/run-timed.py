#!/usr/bin/env python3
# Runs one command and prints, on one line, its wall time, user and system time (seconds, to the
# microsecond, from the kernel's accounting of the child) and its peak resident set (KB):
#   python3 tools/run-timed.py [--stdin FILE] [--stdout FILE] -- COMMAND ARGS...
# Standard input and output are the files given (output truncated first), or /dev/null.
import os
import sys
import time

args = sys.argv[1:]
stdin, stdout = os.devnull, os.devnull
while args and args[0] != "--":
    flag, value, args = args[0], args[1], args[2:]
    if flag == "--stdin":
        stdin = value
    elif flag == "--stdout":
        stdout = value
    else:
        sys.exit(f"run-timed: unknown option {flag}")
command = args[1:]
inp = os.open(stdin, os.O_RDONLY)
out = os.open(stdout, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
devnull = os.open(os.devnull, os.O_WRONLY)
actions = [(os.POSIX_SPAWN_DUP2, inp, 0), (os.POSIX_SPAWN_DUP2, out, 1),
           (os.POSIX_SPAWN_DUP2, devnull, 2)]
start = time.perf_counter_ns()
pid = os.posix_spawnp(command[0], command, os.environ, file_actions=actions)
_, status, usage = os.wait4(pid, 0)
wall = (time.perf_counter_ns() - start) / 1e9
if os.waitstatus_to_exitcode(status) not in (0, 1):
    sys.exit(f"run-timed: {command[0]} failed: {status}")
print(f"{wall:.6f} {usage.ru_utime:.6f} {usage.ru_stime:.6f} {usage.ru_maxrss}")
