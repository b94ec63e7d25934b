#!/usr/bin/env bash
# Measures the line codec against other converters on the same large files and prints one
# table. Makes the corpus first if it is not there (build-bench/corpus: 200 MB of PHP-like
# source and 200 MB of Thai text, each in both encodings, from gen_corpus.py with hunspell-th's
# word list), builds codec_bench in Release into build-bench, then times glibc iconv, ICU
# uconv (installing icu-devtools if it is missing), Python's codecs, a memcpy and the codec.
#
#   bash tools/bench.sh            # the whole run
#   ORVELIN_BENCH_MB=20 bash tools/bench.sh   # smaller corpus (its own folder), for a quick look
#   ORVELIN_DOCUMENT_BENCH_BASELINE=/path/to/older/document_bench bash tools/bench.sh
#                                  # the document table of an older build too, each benchmark
#                                  # and size run by the two in turn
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
  . tools/apt-lock.sh
  apt_lock_wait bench "${sudo[@]}" || exit 1
  "${sudo[@]}" apt-get update -qq
  apt_lock_wait bench "${sudo[@]}" || exit 1
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=$apt_lock_timeout install -y -qq \
    --no-install-recommends icu-devtools >/dev/null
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
  python_ns=$(python3 "$root/tools/bench-python-codecs.py" "$path" $pyfrom $pyto $runs)
  printf '%s\tPython codecs\t%s\n' "$f" "$python_ns" >>"$results"
done

echo "bench: codec_bench" >&2
json=$build/codec_bench.json
ORVELIN_BENCH_CORPUS=$corpus "$build/bench/codec_bench" --benchmark_repetitions=$runs \
  --benchmark_out="$json" --benchmark_out_format=json >"$build/codec_bench.log" 2>&1

# ---- The table ----

python3 "$root/tools/bench-codec-table.py" "$corpus" "$results" "$json" "$(nproc)"

# ---- The document commands over the real editor ----
# Each benchmark and size runs in a process of its own, so that its peak memory is its own.

gui=$build/gui
echo "bench: building document_bench (Release) in $gui" >&2
cmake -S . -B "$gui" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVELIN_BUILD_BENCH=ON \
  -DORVELIN_BUILD_TESTS=OFF >/dev/null
cmake --build "$gui" --target document_bench >/dev/null
docs=$gui/document-bench
mkdir -p "$docs"
document_baseline=${ORVELIN_DOCUMENT_BENCH_BASELINE:-}
based=$gui/document-bench-baseline
[[ -z $document_baseline ]] || mkdir -p "$based"
for name in HandUtf8ToTheControl Open WriteSameBytesOnce SaveUtf8 WriteAnsiBytesOnce SaveAnsi FoldAnsiOnly \
    SwitchScript CharacterIndex; do
  for eighths in 1 2 4 8; do
    echo "bench: document_bench $name/$eighths" >&2
    QT_QPA_PLATFORM=offscreen ORVELIN_BENCH_CORPUS=$corpus "$gui/bench/document_bench" \
      --benchmark_filter="^BM_$name/$eighths/" --benchmark_out="$docs/$name-$eighths.json" \
      --benchmark_out_format=json >/dev/null 2>&1
    [[ -z $document_baseline ]] ||
      QT_QPA_PLATFORM=offscreen ORVELIN_BENCH_CORPUS=$corpus "$document_baseline" \
        --benchmark_filter="^BM_$name/$eighths/" --benchmark_out="$based/$name-$eighths.json" \
        --benchmark_out_format=json >/dev/null 2>&1 || true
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

python3 "$root/tools/bench-document-table.py" "$docs"
if [[ -n $document_baseline ]]; then
  echo
  echo "The same, by the baseline $document_baseline:"
  python3 "$root/tools/bench-document-table.py" "$based"
fi
