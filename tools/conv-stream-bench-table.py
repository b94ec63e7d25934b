#!/usr/bin/env python3
# The table of tools/conv-stream-bench.sh from its results: a TSV of run name ("utf8 quiet
# ours"), wall, user and system seconds and peak KB, a line per run.
#   python3 tools/conv-stream-bench-table.py RESULTS CORES RUNS BUSY TIS_BYTES UTF_BYTES \
#       BIG_BYTES BIG_PEAK_KB LOAD_BEFORE LOAD_AFTER [BASELINE]
import statistics
import sys
from collections import defaultdict

(results, cores, runs, busy, tis, utf, big, big_peak, load_before,
 load_after) = sys.argv[1:11]
baseline = sys.argv[11] if len(sys.argv) > 11 else ""
runs_of = defaultdict(list)
for line in open(results):
    name, wall, user, system, kb = line.rstrip("\n").split("\t")
    runs_of[name].append((float(wall), float(user), float(system), int(kb)))


def median(name, field):
    return statistics.median(r[field] for r in runs_of[name])


def peak_mb(name):
    return max(r[3] for r in runs_of[name]) / 1024


print(f"orvelin-conv, {cores} cores; TIS-620 {int(tis) / 1e6:.0f} MB, UTF-8 {int(utf) / 1e6:.0f} MB; "
      f"median of {runs} alternated rounds; load average {load_before} before, {load_after} after")
if baseline:
    print(f"base: {baseline}")
print()
who = ["ours", "base"] if baseline else ["ours"]
header = f"{'filter (stdin to a file)':<26} {'load':<8} {'iconv s':>8}"
for w in who:
    header += f" {w + ' s':>8} {'x iconv':>8} {'user s':>7} {'sys s':>6} {'sys/usr':>7} {'peak MB':>7}"
print(header)
print("-" * len(header))
for direction, label in (("utf8", "--to utf8 (TIS-620 in)"), ("ansi", "--to ansi (UTF-8 in)")):
    for load, load_label in (("quiet", "quiet"), ("busy", f"{busy} busy")):
        peer = median(f"{direction} {load} iconv", 0)
        row = f"{label:<26} {load_label:<8} {peer:8.3f}"
        for w in who:
            name = f"{direction} {load} {w}"
            wall, user, system = (median(name, f) for f in range(3))
            row += (f" {wall:8.3f} {peer / wall:7.1f}x {user:7.3f} {system:6.3f}"
                    f" {system / user:7.2f} {peak_mb(name):7.0f}")
        print(row)
print()
header = f"{'in place (quiet)':<26} {'':<8} {'cp+sync':>8}"
for w in who:
    header += f" {w + ' s':>8} {'x cp':>8} {'user s':>7} {'sys s':>6} {'sys/usr':>7} {'peak MB':>7}"
print(header)
print("-" * len(header))
for direction, label in (("ansi", "--to ansi, 100 MB UTF-8"), ("utf8", "--to utf8, 85 MB TIS-620")):
    peer = median(f"inplace-{direction} quiet cp", 0)
    row = f"{label:<26} {'':<8} {peer:8.3f}"
    for w in who:
        name = f"inplace-{direction} quiet {w}"
        wall, user, system = (median(name, f) for f in range(3))
        row += (f" {wall:8.3f} {wall / peer:7.2f}x {user:7.3f} {system:6.3f}"
                f" {system / user:7.2f} {peak_mb(name):7.0f}")
    print(row)
print()
print(f"peak memory of ours on {int(big) / 1e6:.0f} MB through a pipe to the ANSI form: "
      f"{int(big_peak) / 1024:.0f} MB; iconv's peak: "
      f"{peak_mb('utf8 quiet iconv'):.0f} / {peak_mb('ansi quiet iconv'):.0f} MB (to utf8 / to ansi)")
