#!/usr/bin/env bash
# Times orvelin-conv on a tree of 10,000 PHP files of about 20 KB each (200 MB of TIS-620 PHP
# source, every file with Thai lines, so every file changes) against what the machine does
# with the same tree without any conversion, and prints one table.
#
# Everything runs on a warm cache: the tree is read once before the runs, each run works on a
# fresh copy made (and synced to disk) just before it, untimed, so its input is in the page
# cache and no earlier write-back is pending. Cold-cache figures are another matter (they are
# bound by reading the disk) and are not measured here.
#
# The baselines, "disk-cache speed" taken honestly as the simplest correct rewrite of the
# whole tree with no conversion at all:
#   cp -a             the same bytes written fresh into a new tree: no file is replaced,
#                     nothing is synced (the page cache only).
#   cp -a + sync -f   the same, then its file system synced: what a run that ends with one
#                     sync, as the converter's does, cannot beat.
#   replace, N thr.   every file rewritten in place with its own bytes the way a safe rewrite
#                     must: read it, write a temporary file beside it, give it the file's
#                     permission bits, rename it over the file, and one syncfs at the end. A
#                     small C++ program (tools/replace-in-place/) does it with N threads taking
#                     the files in turn, so it has no per-file process or interpreter cost: it
#                     is the floor for the converter's in-place run (a shell loop or
#                     `find -exec` would measure the forks, not the file system).
# The converter's rows run each setting of ORVELIN_CONV_BENCH_JOBS ("1" is -j 1, "default"
# passes no -j); their times include its final sync.
#
#   bash tools/conv-bench.sh
#   ORVELIN_CONV=build-conv/cli/orvelin-conv bash tools/conv-bench.sh   # a program already built
#   ORVELIN_CONV_BENCH_RUNS=1 ORVELIN_CONV_BENCH_JOBS=default bash tools/conv-bench.sh
#
# Its files live in build-conv-bench/ (the corpus is made once and kept; each run's trees are
# removed): on the repository's file system, not a tmpfs, which would hide the file system's
# cost of replacing files.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

work=$root/build-conv-bench
runs=${ORVELIN_CONV_BENCH_RUNS:-3} # each row runs this often; the best run counts
jobs_list=${ORVELIN_CONV_BENCH_JOBS:-1 default}
nfiles=10000
generator=${ORVELIN_CORPUS_GENERATOR:-$root/../shared/corpus/gen_corpus.py}
mkdir -p "$work"

if [[ $(stat -f -c %T "$work") == tmpfs ]]; then
  echo "conv-bench: $work is on a tmpfs; the figures would not be the disk's" >&2
  exit 1
fi

# ---- The programs ----

# The baseline rewriter (tools/replace-in-place/), and the converter unless one is given.
conv=${ORVELIN_CONV:-}
targets=(replace-in-place)
[[ -n $conv ]] || targets+=(orvelin-conv)
echo "conv-bench: building ${targets[*]} (Release) in $work/build" >&2
cmake -S . -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVELIN_BUILD_GUI=OFF \
  -DORVELIN_BUILD_TESTS=OFF >/dev/null
cmake --build "$work/build" --target "${targets[@]}" >/dev/null
replace=$work/build/tools/replace-in-place/replace-in-place
conv=$(realpath "${conv:-$work/build/cli/orvelin-conv}")

# ---- The corpus and the tree ----

word_list() { # prints the path of a Thai word list, fetching hunspell-th's if need be
  local dic
  for dic in /usr/share/hunspell/th_TH.dic "$work/hunspell-th/usr/share/hunspell/th_TH.dic"; do
    if [[ -s $dic ]]; then echo "$dic"; return; fi
  done
  echo "conv-bench: fetching hunspell-th for its Thai word list" >&2
  mkdir -p "$work/hunspell-th"
  (cd "$work/hunspell-th" && apt-get download hunspell-th >/dev/null 2>&1 &&
    dpkg -x hunspell-th_*.deb .)
  echo "$work/hunspell-th/usr/share/hunspell/th_TH.dic"
}

corpus=$work/corpus
if [[ ! -s $corpus/php_tis620.php ]]; then
  [[ -f $generator ]] || { echo "conv-bench: no corpus generator at $generator" >&2; exit 1; }
  echo "conv-bench: generating the corpus in $corpus" >&2
  # 236 MB of UTF-8 PHP make 200 MB in TIS-620; the Thai text files are not needed.
  python3 "$generator" --wordlist "$(word_list)" --out "$corpus" --php-mb 236 --thai-mb 0 >&2
fi

tree=$work/tree
if [[ ! -f $tree/.complete ]]; then
  echo "conv-bench: splitting the corpus into $nfiles files in $tree" >&2
  rm -rf "$tree"
  python3 "$root/tools/conv-bench-tree.py" "$corpus/php_tis620.php" "$tree" "$nfiles"
  touch "$tree/.complete"
fi
count=$(find "$tree" -name '*.php' | wc -l)
bytes=$(find "$tree" -name '*.php' -printf '%s\n' | awk '{ s += $1 } END { print s }')

# ---- The runs ----

# The converter's own default: as many threads as cores, at most 16 (cli/WorkerPool.h).
threads=$(nproc)
((threads > 16)) && threads=16

echo "conv-bench: warming the cache" >&2
find "$tree" -type f -exec cat {} + >/dev/null

results=$work/results.tsv
: >"$results"
now() { date +%s%N; }

# time_row NAME PREPARE COMMAND...: PREPARE (a function) runs untimed before each run, then
# everything is synced so that no earlier write-back lands in the timed part.
time_row() {
  local name=$1 prepare=$2 best=0 start end t i
  shift 2
  echo "conv-bench: $name" >&2
  for ((i = 0; i < runs; i++)); do
    "$prepare"
    sync
    start=$(now)
    "$@" >/dev/null 2>"$work/stderr" || [[ $? == 1 && $name == *--check* ]] || {
      echo "conv-bench: $name failed:" >&2
      cat "$work/stderr" >&2
      exit 1
    }
    end=$(now)
    t=$((end - start))
    if ((best == 0 || t < best)); then best=$t; fi
  done
  printf '%s\t%s\n' "$name" "$best" >>"$results"
}

fresh_copy() { rm -rf "$work/run" "$work/out"; cp -a "$tree" "$work/run"; }
no_copy() { rm -rf "$work/run" "$work/out"; }

time_row "cp -a" no_copy cp -a "$tree" "$work/run"
time_row "cp -a + sync -f" no_copy bash -c 'cp -a "$1" "$2" && sync -f "$2"' - "$tree" "$work/run"
time_row "replace in place, 1 thread" fresh_copy "$replace" 1 "$work/run"
time_row "replace in place, $threads threads" fresh_copy "$replace" "$threads" "$work/run"
for j in $jobs_list; do
  jflag=()
  label="default -j"
  if [[ $j != default ]]; then jflag=(-j "$j"); label="-j $j"; fi
  time_row "orvelin-conv --check -r ($label)" fresh_copy "$conv" "${jflag[@]}" --check -r "$work/run"
  time_row "orvelin-conv -r in place ($label)" fresh_copy "$conv" "${jflag[@]}" -r "$work/run"
  time_row "orvelin-conv -r -o OUT ($label)" fresh_copy "$conv" "${jflag[@]}" -r -o "$work/out" "$work/run"
done
no_copy

# ---- The table ----

python3 "$root/tools/conv-bench-table.py" "$results" "$count" "$bytes" "$(nproc)" "$runs" "$(df --output=fstype "$work" | tail -1)"
