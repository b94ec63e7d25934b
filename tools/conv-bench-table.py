#!/usr/bin/env python3
# The table of tools/conv-bench.sh from its results (a TSV of run name and nanoseconds).
#   python3 tools/conv-bench-table.py RESULTS.tsv FILES BYTES CORES RUNS FSTYPE
import sys
results, count, size, cores, runs, fstype = sys.argv[1:7]
count, size = int(count), int(size)
print(f"orvelin-conv on {count:,} files, {size / 1e6:.0f} MB of TIS-620 PHP; warm cache; "
      f"{cores} cores; {fstype}; best of {runs}")
print("MB/s = 10^6 input bytes per second; the converter's rows include its final sync")
print()
header = f"{'run':<42} {'seconds':>8} {'files/s':>9} {'MB/s':>7}"
print(header)
print("-" * len(header))
for line in open(results):
    name, ns = line.rstrip("\n").split("\t")
    s = int(ns) / 1e9
    print(f"{name:<42} {s:8.2f} {count / s:9.0f} {size / s / 1e6:7.0f}")
