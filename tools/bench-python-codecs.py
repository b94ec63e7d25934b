#!/usr/bin/env python3
# Python's codecs row of tools/bench.sh: FILE decoded from one encoding and encoded into the
# other RUNS times; prints the shortest run in nanoseconds.
#   python3 tools/bench-python-codecs.py FILE FROM TO RUNS
import sys, time
data = open(sys.argv[1], "rb").read()
best = None
for _ in range(int(sys.argv[4])):
    t = time.perf_counter_ns()
    data.decode(sys.argv[2]).encode(sys.argv[3])
    t = time.perf_counter_ns() - t
    best = t if best is None or t < best else best
print(best)
