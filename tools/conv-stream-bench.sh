#!/usr/bin/env bash
# Times orvelin-conv on one big file beside its peers, in one run, and prints one table:
#   filter --to utf8   the 85 MB TIS-620 PHP corpus, standard input to standard output (a file),
#                      beside glibc iconv -f TIS-620 -t UTF-8 on the same bytes;
#   filter --to ansi   its 100 MB UTF-8 twin, beside iconv -f UTF-8 -t TIS-620;
#                      both on a quiet machine and again beside busy loops (each takes a core;
#                      ORVELIN_CONV_STREAM_BUSY of them, default 8), which the script starts and
#                      ends by their PIDs;
#   in place           each of the two files converted in place (the converter's final sync
#                      included), beside cp of the same file plus sync -f of its file system;
#   time and memory    of each row the user and system time and the peak resident set (from the
#                      kernel's accounting of the process, tools/run-timed.py), and the peak of a
#                      2 GB input (the UTF-8 file 20 times over, through a pipe) to the ANSI form.
# Wall times are the median of $runs rounds (ORVELIN_CONV_STREAM_RUNS, default 7); a round runs
# each program of a row once, one after the other, so a load that comes and goes falls on all of
# them alike. Every input is read once before, so the cache is warm; outputs are removed between
# runs, untimed. The load average before and after is printed beside the table.
#
#   bash tools/conv-stream-bench.sh
#   ORVELIN_CONV=build/cli/orvelin-conv bash tools/conv-stream-bench.sh   # a program already built
#   ORVELIN_CONV_BASELINE=/path/to/older/orvelin-conv bash tools/conv-stream-bench.sh  # a column more
#
# Its files live in build-conv-stream-bench/ on the repository's file system; the corpus is made
# there once, unless ORVELIN_CONV_STREAM_CORPUS names a folder holding php_tis620.php and
# php_utf8.php.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

work=$root/build-conv-stream-bench
runs=${ORVELIN_CONV_STREAM_RUNS:-7}
busy=${ORVELIN_CONV_STREAM_BUSY:-8}
generator=${ORVELIN_CORPUS_GENERATOR:-$root/../shared/corpus/gen_corpus.py}
mkdir -p "$work"

conv=${ORVELIN_CONV:-}
if [[ -z $conv ]]; then
  echo "conv-stream-bench: building orvelin-conv (Release) in $work/build" >&2
  cmake -S . -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVELIN_BUILD_GUI=OFF \
    -DORVELIN_BUILD_TESTS=OFF >/dev/null
  cmake --build "$work/build" --target orvelin-conv >/dev/null
  conv=$work/build/cli/orvelin-conv
fi
conv=$(realpath "$conv")
baseline=${ORVELIN_CONV_BASELINE:-}
[[ -z $baseline ]] || baseline=$(realpath "$baseline")

# ---- Corpus: 100 MB of UTF-8 PHP and its 85 MB TIS-620 twin ----

corpus=${ORVELIN_CONV_STREAM_CORPUS:-$work/corpus}
if [[ ! -s $corpus/php_utf8.php || ! -s $corpus/php_tis620.php ]]; then
  [[ -f $generator ]] || { echo "conv-stream-bench: no generator at $generator" >&2; exit 1; }
  dic=/usr/share/hunspell/th_TH.dic
  if [[ ! -s $dic ]]; then
    dic=$work/hunspell-th/usr/share/hunspell/th_TH.dic
    if [[ ! -s $dic ]]; then
      mkdir -p "$work/hunspell-th"
      (cd "$work/hunspell-th" && apt-get download hunspell-th >/dev/null 2>&1 && dpkg -x hunspell-th_*.deb .)
    fi
  fi
  echo "conv-stream-bench: generating the corpus in $corpus" >&2
  mkdir -p "$corpus"
  python3 "$generator" --wordlist "$dic" --out "$corpus" --php-mb 100 --thai-mb 1 >&2
fi
tis=$corpus/php_tis620.php
utf=$corpus/php_utf8.php
cat "$tis" "$utf" >/dev/null

# ---- Timing ----

out=$work/out
results=$work/results.tsv
: >"$results"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# timed <key> <run-timed options and command...>: one run, its figures added to the results.
timed() {
  local key=$1; shift
  rm -f "$out"
  local figures
  figures=$(python3 "$root/tools/run-timed.py" "$@")
  printf '%s\t%s\n' "$key" "${figures// /$'\t'}" >>"$results"
}

# A round of the filter rows, under the load named.
filter_round() {
  local load=$1
  timed "utf8 $load ours" --stdin "$tis" --stdout "$out" -- "$conv" -q --to utf8
  [[ -z $baseline ]] || timed "utf8 $load base" --stdin "$tis" --stdout "$out" -- "$baseline" -q --to utf8
  timed "utf8 $load iconv" --stdin "$tis" --stdout "$out" -- iconv -f TIS-620 -t UTF-8
  timed "ansi $load ours" --stdin "$utf" --stdout "$out" -- "$conv" -q --to ansi
  [[ -z $baseline ]] || timed "ansi $load base" --stdin "$utf" --stdout "$out" -- "$baseline" -q --to ansi
  timed "ansi $load iconv" --stdin "$utf" --stdout "$out" -- iconv -f UTF-8 -t TIS-620
}

# in_place <key> <source> <program> <target>: the source copied (untimed), then converted in place.
in_place() {
  cp "$2" "$work/inplace.php"
  sync -f "$work"
  timed "$1" -- "$3" -q --to "$4" "$work/inplace.php"
}
copy_sync() {
  rm -f "$work/copy.php"
  sync -f "$work"
  timed "$1" -- bash -c "cp '$2' '$work/copy.php' && sync -f '$work/copy.php'"
}

echo "conv-stream-bench: $runs rounds, quiet" >&2
for ((i = 0; i < runs; i++)); do
  filter_round quiet
  in_place "inplace-ansi quiet ours" "$utf" "$conv" ansi
  [[ -z $baseline ]] || in_place "inplace-ansi quiet base" "$utf" "$baseline" ansi
  copy_sync "inplace-ansi quiet cp" "$utf"
  in_place "inplace-utf8 quiet ours" "$tis" "$conv" utf8
  [[ -z $baseline ]] || in_place "inplace-utf8 quiet base" "$tis" "$baseline" utf8
  copy_sync "inplace-utf8 quiet cp" "$tis"
done

# The busy loops: started here, ended by their PIDs, whatever ends the script.
busy_pids=()
stop_busy() {
  local pid
  for pid in "${busy_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${busy_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  busy_pids=()
}
trap stop_busy EXIT
for ((i = 0; i < busy; i++)); do
  bash -c 'while :; do :; done' &
  busy_pids+=($!)
done
echo "conv-stream-bench: $runs rounds beside $busy busy loops" >&2
for ((i = 0; i < runs; i++)); do filter_round busy; done
stop_busy
rm -f "$work/inplace.php" "$work/copy.php" "$out"

# 2 GB through a pipe: memory only.
big_peak=$(
  { for i in $(seq 20); do cat "$utf"; done; } |
    /usr/bin/time -f %M "$conv" --to ansi 2>&1 >/dev/null | tail -n 1
)
big_bytes=$((20 * $(stat -c %s "$utf")))
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

python3 "$root/tools/conv-stream-bench-table.py" "$results" "$(nproc)" "$runs" "$busy" \
  "$(stat -c %s "$tis")" "$(stat -c %s "$utf")" "$big_bytes" "$big_peak" "$load_before" \
  "$load_after" "${baseline:-}"
