#!/usr/bin/env python3
# The line codec's table of tools/bench.sh: the peers' times (a TSV of file, converter and
# nanoseconds) and codec_bench's JSON, as MB/s per file against glibc iconv and memcpy.
#   python3 tools/bench-codec-table.py CORPUS RESULTS.tsv CODEC_BENCH.json CORES
import json, os, sys

corpus, results, bench_json, cores = sys.argv[1:5]
files = ["php_tis620.php", "thai_tis620.txt", "php_utf8.php", "thai_utf8.txt"]
size = {f: os.path.getsize(os.path.join(corpus, f)) for f in files}

# MB/s (10^6 bytes of input per second) per file and row.
rate = {f: {} for f in files}
for line in open(results):
    f, name, ns = line.rstrip("\n").split("\t")
    rate[f][name] = size[f] / (int(ns) / 1e9) / 1e6
lines = {}
for b in json.load(open(bench_json))["benchmarks"]:
    if b.get("run_type") != "iteration" or "bytes_per_second" not in b:
        continue
    what, f = b["run_name"].split("/")[:2]
    rate[f][what] = max(rate[f].get(what, 0.0), b["bytes_per_second"] / 1e6)
    if "lines" in b:
        lines[f] = int(b["lines"])

order = [
    ("glibc iconv", "glibc iconv"),
    ("ICU uconv", "ICU uconv"),
    ("Python codecs", "Python codecs"),
    ("memcpy", "memcpy, whole file"),
    ("memcpy:lines", "memcpy, line by line into a line list"),
    ("string:lines", "new string per line (allocation only)"),
    ("AnsiToUtf8:scalar", "kernels scalar, append"),
    ("AnsiToUtf8:sse2", "kernels sse2, append"),
    ("AnsiToUtf8:avx2", "kernels avx2, append"),
    ("Utf8ToAnsi:scalar", "kernels scalar, append"),
    ("Utf8ToAnsi:sse2", "kernels sse2, append"),
    ("Utf8ToAnsi:avx2", "kernels avx2, append"),
    ("HasThaiUtf8:scalar", "detector scalar"),
    ("HasThaiUtf8:sse2", "detector sse2"),
    ("HasThaiUtf8:avx2", "detector avx2"),
    ("ScriptAnsiToUtf8", "ScriptAnsiToUtf8 (string per line)"),
    ("AnsiToUtf8:appended", "AnsiToUtf8, appended"),
    ("AnsiToUtf8:whole", "AnsiToUtf8, whole file at once"),
    ("ScriptUtf8ToAnsi", "ScriptUtf8ToAnsi (string per line)"),
    ("Utf8ToAnsi:appended", "Utf8ToAnsi, appended"),
    ("Utf8ToAnsi:whole", "Utf8ToAnsi, whole file at once"),
    ("Open", "open path: AppendOpenedLine"),
]

print(f"Line codec throughput: {cores} cores (nproc); files in {corpus}")
print("MB/s = 10^6 input bytes per second, best of 3 runs; the codec rows count line bytes, not line")
print("breaks; x iconv = against glibc iconv on the same file; % memcpy = against one memcpy of it.")
print()
header = f"{'file':<24} {'direction':<16} {'converter':<42} {'MB/s':>7} {'x iconv':>8} {'% memcpy':>9}"
print(header)
print("-" * len(header))
for f in files:
    iconv = rate[f].get("glibc iconv")
    memcpy = rate[f].get("memcpy")
    first = [f, f"{size[f] / 1e6:.0f} MB, {lines.get(f, 0):,} lines"]
    direction = ["TIS-620 -> UTF-8" if "tis620" in f else "UTF-8 -> TIS-620"]
    shown = 0
    for key, name in order:
        if key not in rate[f]:
            continue
        r = rate[f][key]
        x = f"{r / iconv:.1f}" if iconv else "-"
        p = f"{100 * r / memcpy:.0f}%" if memcpy else "-"
        col1 = first[shown] if shown < len(first) else ""
        col2 = direction[shown] if shown < len(direction) else ""
        print(f"{col1:<24} {col2:<16} {name:<42} {r:>7.0f} {x:>8} {p:>9}")
        shown += 1
    print()
