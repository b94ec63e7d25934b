#!/usr/bin/env bash
# Measures the line codec against other converters on the same large files and prints one
# table. Makes the corpus first if it is not there (build-bench/corpus: 200 MB of PHP-like
# source and 200 MB of Thai text, each in both encodings, from gen_corpus.py with hunspell-th's
# word list), builds codec_bench in Release into build-bench, then times glibc iconv, ICU
# uconv (installing icu-devtools if it is missing), Python's codecs, a memcpy and the codec.
#
#   bash tools/bench.sh            # the whole run
#   ORVELIN_BENCH_MB=20 bash tools/bench.sh   # smaller corpus (its own folder), for a quick look
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

mb=${ORVELIN_BENCH_MB:-200}
build=$root/build-bench
corpus=$build/corpus
[[ $mb == 200 ]] || corpus=$build/corpus-${mb}mb
generator=${ORVELIN_CORPUS_GENERATOR:-$root/../shared/corpus/gen_corpus.py}
runs=3 # each converter runs this often; the best run counts
files=(php_tis620.php thai_tis620.txt php_utf8.php thai_utf8.txt)

sudo=()
if ((EUID != 0)); then sudo=(sudo); fi

# ---- Corpus ----

have_corpus() {
  local f
  for f in "${files[@]}"; do [[ -s $corpus/$f ]] || return 1; done
}

word_list() { # prints the path of a Thai word list, fetching hunspell-th's if need be
  local dic=/usr/share/hunspell/th_TH.dic
  if [[ -s $dic ]]; then echo "$dic"; return; fi
  dic=$build/hunspell-th/usr/share/hunspell/th_TH.dic
  if [[ ! -s $dic ]]; then
    echo "bench: fetching hunspell-th for its Thai word list" >&2
    mkdir -p "$build/hunspell-th"
    (cd "$build/hunspell-th" && apt-get download hunspell-th >/dev/null 2>&1 &&
      dpkg -x hunspell-th_*.deb .)
  fi
  echo "$dic"
}

if ! have_corpus; then
  [[ -f $generator ]] || { echo "bench: no corpus generator at $generator" >&2; exit 1; }
  wordlist=$(word_list)
  echo "bench: generating the corpus in $corpus (${mb} MB per file)" >&2
  mkdir -p "$corpus"
  python3 "$generator" --wordlist "$wordlist" --out "$corpus" --php-mb "$mb" --thai-mb "$mb" >&2
fi

# ---- Build ----

echo "bench: building codec_bench (Release) in $build" >&2
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVELIN_BUILD_BENCH=ON \
  -DORVELIN_BUILD_GUI=OFF -DORVELIN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target codec_bench >/dev/null

# ---- Peers ----

if ! command -v uconv >/dev/null; then
  echo "bench: installing icu-devtools for uconv" >&2
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends icu-devtools >/dev/null
fi

results=$build/bench-results.tsv
: >"$results"

now() { date +%s%N; }

# best_ns command... : the shortest of $runs runs, in nanoseconds
best_ns() {
  local best=0 start end i t
  for ((i = 0; i < runs; i++)); do
    start=$(now)
    "$@"
    end=$(now)
    t=$((end - start))
    if ((best == 0 || t < best)); then best=$t; fi
  done
  echo "$best"
}

run_iconv() { iconv -f "$1" -t "$2" <"$3" >/dev/null; }
run_uconv() { uconv -f "$1" -t "$2" "$3" >/dev/null; }

for f in "${files[@]}"; do
  path=$corpus/$f
  case $f in
    *tis620*) from=TIS-620 to=UTF-8 pyfrom=tis_620 pyto=utf-8 ;;
    *) from=UTF-8 to=TIS-620 pyfrom=utf-8 pyto=tis_620 ;;
  esac
  echo "bench: $f: iconv, uconv, Python" >&2
  printf '%s\tglibc iconv\t%s\n' "$f" "$(best_ns run_iconv $from $to "$path")" >>"$results"
  printf '%s\tICU uconv\t%s\n' "$f" "$(best_ns run_uconv $from $to "$path")" >>"$results"
  python_ns=$(python3 -c '
import sys, time
data = open(sys.argv[1], "rb").read()
best = None
for _ in range(int(sys.argv[4])):
    t = time.perf_counter_ns()
    data.decode(sys.argv[2]).encode(sys.argv[3])
    t = time.perf_counter_ns() - t
    best = t if best is None or t < best else best
print(best)' "$path" $pyfrom $pyto $runs)
  printf '%s\tPython codecs\t%s\n' "$f" "$python_ns" >>"$results"
done

echo "bench: codec_bench" >&2
json=$build/codec_bench.json
ORVELIN_BENCH_CORPUS=$corpus "$build/bench/codec_bench" --benchmark_repetitions=$runs \
  --benchmark_out="$json" --benchmark_out_format=json >"$build/codec_bench.log" 2>&1

# ---- The table ----

python3 - "$corpus" "$results" "$json" "$(nproc)" <<'EOF'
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
    ("ScriptAnsiToUtf8Append", "ScriptAnsiToUtf8Append"),
    ("ScriptAnsiToUtf8Append:whole", "ScriptAnsiToUtf8Append, whole file at once"),
    ("ScriptUtf8ToAnsi", "ScriptUtf8ToAnsi (string per line)"),
    ("ScriptUtf8ToAnsiAppend", "ScriptUtf8ToAnsiAppend"),
    ("ScriptUtf8ToAnsiAppend:whole", "ScriptUtf8ToAnsiAppend, whole file at once"),
    ("Open", "open path: LineHasThaiUtf8 + copy/encode"),
    ("ScriptOpenLineAppend", "open path: ScriptOpenLineAppend"),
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
EOF

# ---- The document commands over the real editor ----
# Each benchmark and size runs in a process of its own, so that its peak memory is its own.

gui=$build/gui
echo "bench: building document_bench (Release) in $gui" >&2
cmake -S . -B "$gui" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVELIN_BUILD_BENCH=ON \
  -DORVELIN_BUILD_TESTS=OFF >/dev/null
cmake --build "$gui" --target document_bench >/dev/null
docs=$gui/document-bench
mkdir -p "$docs"
for name in HandUtf8ToTheControl Open WriteSameBytesOnce SaveUtf8 WriteAnsiBytesOnce SaveAnsi FoldAnsiOnly \
    SwitchScript CharacterIndex; do
  for eighths in 1 2 4 8; do
    echo "bench: document_bench $name/$eighths" >&2
    QT_QPA_PLATFORM=offscreen ORVELIN_BENCH_CORPUS=$corpus "$gui/bench/document_bench" \
      --benchmark_filter="^BM_$name/$eighths/" --benchmark_out="$docs/$name-$eighths.json" \
      --benchmark_out_format=json >/dev/null 2>&1
  done
done
QT_QPA_PLATFORM=offscreen ORVELIN_BENCH_CORPUS=$corpus "$gui/bench/document_bench" \
  --benchmark_filter='^BM_Keystroke/' --benchmark_out="$docs/Keystroke.json" \
  --benchmark_out_format=json >/dev/null 2>&1
QT_QPA_PLATFORM=offscreen ORVELIN_BENCH_CORPUS=$corpus "$gui/bench/document_bench" \
  --benchmark_filter='^BM_ThaiKeystroke/' --benchmark_out="$docs/ThaiKeystroke.json" \
  --benchmark_out_format=json >/dev/null 2>&1
# The same keystrokes with a screen reader's bridge listening: under X, in a D-Bus session with
# the accessibility bus (skipped where those tools are missing).
rm -f "$docs/a11y/Keystroke.json"
mkdir -p "$docs/a11y"
ORVELIN_BENCH_CORPUS=$corpus bash tests/app/under-x.sh "$gui/bench/document_bench" \
  --benchmark_filter='^BM_Keystroke/' --benchmark_out="$docs/a11y/Keystroke.json" \
  --benchmark_out_format=json >/dev/null 2>&1 || true

python3 - "$docs" <<'PY'
import glob, json, os, sys
docs = sys.argv[1]
ms, mb, rss, worst = {}, {}, {}, {}
for path in glob.glob(os.path.join(docs, "*.json")):
    for b in json.load(open(path))["benchmarks"]:
        name, arg = b["run_name"].split("/")[:2]
        key = (name[3:], int(arg))
        ms[key] = b["real_time"]
        mb[key] = b.get("MB", 0)
        rss[key] = b.get("peak_rss_MB", 0)
        worst[key] = b.get("worst_ms", float("nan"))
print()
print("Document commands over the real editor (offscreen), PHP TIS-620 corpus prefixes; ms, mean of 3 runs")
print(f"{'UTF-8 MB':>8} {'hand raw':>9} {'open':>7} {'x raw':>6} {'peak/MB':>8} {'write':>7} {'save u8':>8} {'x':>5}"
      f" {'write an':>8} {'save ansi':>9} {'x':>5} {'fold':>5} {'switch':>7} {'x open':>7}")
for e in (1, 2, 4, 8):
    g = lambda n: ms.get((n, e), float("nan"))
    size = mb.get(("Open", e), 0)
    print(f"{size:8.0f} {g('HandUtf8ToTheControl'):9.0f} {g('Open'):7.0f} {g('Open') / g('HandUtf8ToTheControl'):6.2f}"
          f" {rss.get(('Open', e), 0) / size if size else 0:8.2f} {g('WriteSameBytesOnce'):7.0f} {g('SaveUtf8'):8.0f}"
          f" {g('SaveUtf8') / g('WriteSameBytesOnce'):5.2f} {g('WriteAnsiBytesOnce'):8.0f} {g('SaveAnsi'):9.0f}"
          f" {g('SaveAnsi') / g('WriteAnsiBytesOnce'):5.2f} {g('FoldAnsiOnly'):5.0f} {g('SwitchScript'):7.0f}"
          f" {g('SwitchScript') / g('Open'):7.2f}")
print(f"keystroke with repaint, mean (slowest) of 50: {ms.get(('Keystroke', 0), float('nan')):.1f} ms"
      f" ({worst.get(('Keystroke', 0), float('nan')):.1f}) in a tiny file, {ms.get(('Keystroke', 8), float('nan')):.1f} ms"
      f" ({worst.get(('Keystroke', 8), float('nan')):.1f}) at the end of the largest")
print(f"a Thai character typed and Left over its cell, both repainted: {ms.get(('ThaiKeystroke', 0), float('nan')):.1f} ms"
      f" ({worst.get(('ThaiKeystroke', 0), float('nan')):.1f}) in a tiny file, {ms.get(('ThaiKeystroke', 8), float('nan')):.1f} ms"
      f" ({worst.get(('ThaiKeystroke', 8), float('nan')):.1f}) at the end of the largest")
a11y = {}
if os.path.exists(os.path.join(docs, "a11y", "Keystroke.json")):
    for b in json.load(open(os.path.join(docs, "a11y", "Keystroke.json")))["benchmarks"]:
        a11y[int(b["run_name"].split("/")[1])] = (b["real_time"], b.get("worst_ms", float("nan")))
if a11y:
    print(f"the same with a screen reader's bridge listening (X, accessibility bus): {a11y[0][0]:.1f} ms"
          f" ({a11y[0][1]:.1f}) in a tiny file, {a11y[8][0]:.1f} ms ({a11y[8][1]:.1f}) at the end of the largest")
print(f"a screen reader's first question (the character index over the whole text): "
      f"{ms.get(('CharacterIndex', 8), float('nan')):.0f} ms for the largest")
print("peak/MB: the open's peak resident memory (whole process) per MB of UTF-8 text")
print("fold: the ANSI save's folding alone, without the file")
PY
