#!/usr/bin/env bash
# Times orvelin-conv on one big file beside its peers, in one run, and prints one table:
#   filter --to utf8   the 85 MB TIS-620 PHP corpus, standard input to standard output (a file),
#                      beside glibc iconv -f TIS-620 -t UTF-8 on the same bytes;
#   filter --to ansi   its 100 MB UTF-8 twin, beside iconv -f UTF-8 -t TIS-620;
#   in place           each of the two files converted in place (the converter's final sync
#                      included), beside cp of the same file plus sync -f of its file system;
#   peak memory        of each row (GNU time's maximum resident set size), and of a 2 GB input
#                      (the UTF-8 file 20 times over, through a pipe) converted to the ANSI form.
# The filter rows run under bash -c, which execs the one command it is given, so the peak
# memory is the program's own. Wall times are the median of $runs runs (ORVELIN_CONV_STREAM_RUNS, default 5); every input is
# read once before, so the cache is warm; outputs are removed between runs, untimed.
#
#   bash tools/conv-stream-bench.sh
#   ORVELIN_CONV=build/cli/orvelin-conv bash tools/conv-stream-bench.sh   # a program already built
#   ORVELIN_CONV_BASELINE=/path/to/older/orvelin-conv bash tools/conv-stream-bench.sh  # a column more
#
# Its files live in build-conv-stream-bench/ on the repository's file system.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

work=$root/build-conv-stream-bench
runs=${ORVELIN_CONV_STREAM_RUNS:-5}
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

corpus=$work/corpus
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
timing=$work/time.txt
now() { date +%s%N; }

# measure <label> <command...>: runs it $runs times; prints "median_seconds peak_kb"
measure() {
  local times=() peak=0 i start end kb
  for ((i = 0; i < runs; i++)); do
    rm -f "$out" "$work/copy.php"
    [[ -n ${prepare:-} ]] && $prepare
    sync -f "$work"
    start=$(now)
    /usr/bin/time -o "$timing" -f %M "$@"
    end=$(now)
    times+=($((end - start)))
    kb=$(tail -n 1 "$timing")
    ((kb > peak)) && peak=$kb
  done
  local median
  median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
  echo "$(awk -v ns="$median" 'BEGIN { printf "%.3f", ns / 1e9 }') $peak"
}

declare -A wall mem
row() { # key, command...
  local key=$1; shift
  read -r wall[$key] mem[$key] < <(measure "$@")
  echo "conv-stream-bench: $key ${wall[$key]} s, ${mem[$key]} KB" >&2
}

row iconv_utf8 bash -c "iconv -f TIS-620 -t UTF-8 <'$tis' >'$out'"
row ours_utf8 bash -c "'$conv' -q --to utf8 <'$tis' >'$out'"
row iconv_ansi bash -c "iconv -f UTF-8 -t TIS-620 <'$utf' >'$out'"
row ours_ansi bash -c "'$conv' -q --to ansi <'$utf' >'$out'"
if [[ -n $baseline ]]; then
  row base_utf8 bash -c "'$baseline' -q --to utf8 <'$tis' >'$out'"
  row base_ansi bash -c "'$baseline' -q --to ansi <'$utf' >'$out'"
fi
copy_tis() { cp "$tis" "$work/inplace.php"; }
copy_utf() { cp "$utf" "$work/inplace.php"; }
prepare=copy_tis row inplace_utf8 "$conv" -q --to utf8 "$work/inplace.php"
prepare= row cp_tis bash -c "cp '$tis' '$work/copy.php' && sync -f '$work/copy.php'"
prepare=copy_utf row inplace_ansi "$conv" -q --to ansi "$work/inplace.php"
prepare= row cp_utf bash -c "cp '$utf' '$work/copy.php' && sync -f '$work/copy.php'"
rm -f "$work/inplace.php" "$work/copy.php" "$out"

# 2 GB through a pipe: memory only.
big_peak=$(
  { for i in $(seq 20); do cat "$utf"; done; } |
    /usr/bin/time -f %M "$conv" --to ansi 2>&1 >/dev/null | tail -n 1
)
big_bytes=$((20 * $(stat -c %s "$utf")))

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mb() { awk -v kb="$1" 'BEGIN { printf "%.0f", kb / 1024 }'; }

echo
echo "orvelin-conv, $(nproc) cores; TIS-620 $(($(stat -c %s "$tis") / 1000000)) MB, UTF-8 $(($(stat -c %s "$utf") / 1000000)) MB; median of $runs"
printf '%-34s %10s %10s %12s %10s\n' "" "ours s" "peer s" "peer/ours" "ours MB"
printf '%-34s %10s %10s %12s %10s\n' "filter --to utf8 (peer: iconv)" "${wall[ours_utf8]}" \
  "${wall[iconv_utf8]}" "$(ratio "${wall[iconv_utf8]}" "${wall[ours_utf8]}")x" "$(mb "${mem[ours_utf8]}")"
printf '%-34s %10s %10s %12s %10s\n' "filter --to ansi (peer: iconv)" "${wall[ours_ansi]}" \
  "${wall[iconv_ansi]}" "$(ratio "${wall[iconv_ansi]}" "${wall[ours_ansi]}")x" "$(mb "${mem[ours_ansi]}")"
printf '%-34s %10s %10s %12s %10s\n' "in place --to utf8 (peer: cp+sync)" "${wall[inplace_utf8]}" \
  "${wall[cp_tis]}" "$(ratio "${wall[cp_tis]}" "${wall[inplace_utf8]}")x" "$(mb "${mem[inplace_utf8]}")"
printf '%-34s %10s %10s %12s %10s\n' "in place --to ansi (peer: cp+sync)" "${wall[inplace_ansi]}" \
  "${wall[cp_utf]}" "$(ratio "${wall[cp_utf]}" "${wall[inplace_ansi]}")x" "$(mb "${mem[inplace_ansi]}")"
echo "peak memory: iconv $(mb "${mem[iconv_utf8]}") / $(mb "${mem[iconv_ansi]}") MB (to utf8 / to ansi);" \
  "ours on $((big_bytes / 1000000)) MB through a pipe: $(mb "$big_peak") MB"
if [[ -n $baseline ]]; then
  echo "baseline $baseline: filter --to utf8 ${wall[base_utf8]} s ($(mb "${mem[base_utf8]}") MB)," \
    "--to ansi ${wall[base_ansi]} s ($(mb "${mem[base_ansi]}") MB)"
fi
