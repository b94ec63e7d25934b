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
#                     small C++ program built here does it with N threads taking the files in
#                     turn, so it has no per-file process or interpreter cost: it is the floor
#                     for the converter's in-place run (a shell loop or `find -exec` would
#                     measure the forks, not the file system).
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

# ---- The program ----

conv=${ORVELIN_CONV:-}
if [[ -z $conv ]]; then
  echo "conv-bench: building orvelin-conv (Release) in $work/build" >&2
  cmake -S . -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVELIN_BUILD_GUI=OFF \
    -DORVELIN_BUILD_TESTS=OFF >/dev/null
  cmake --build "$work/build" --target orvelin-conv >/dev/null
  conv=$work/build/cli/orvelin-conv
fi
conv=$(realpath "$conv")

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
  python3 - "$corpus/php_tis620.php" "$tree" "$nfiles" <<'EOF'
import os, sys
source, tree, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
data = open(source, "rb").read()
# 100 folders of 100 files, each cut at the first line break past its share of the bytes.
at = 0
for i in range(n):
    end = len(data) if i == n - 1 else data.index(b"\n", max(at, (i + 1) * len(data) // n)) + 1
    folder = os.path.join(tree, "d%02d" % (i // 100))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%05d.php" % i), "wb") as f:
        f.write(b"<?php\n" + data[at:end])
    at = end
EOF
  touch "$tree/.complete"
fi
count=$(find "$tree" -name '*.php' | wc -l)
bytes=$(find "$tree" -name '*.php' -printf '%s\n' | awk '{ s += $1 } END { print s }')

# ---- The baseline rewriter ----

replace=$work/replace-in-place
if [[ ! -x $replace || $replace.cpp -nt $replace || $0 -nt $replace ]]; then
  cat >"$replace.cpp" <<'EOF'
// Rewrites every regular file under a folder with its own bytes, each through a temporary
// file beside it renamed over it (permission bits kept), with N threads; one syncfs at the end.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const int threads = std::atoi(argv[1]);
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(argv[2]))
        if (e.is_regular_file() && e.path().extension() == ".php") files.push_back(e.path());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        std::string data;
        for (std::size_t i; (i = next++) < files.size();) {
            const std::string& path = files[i];
            const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat st {};
            if (in < 0 || ::fstat(in, &st) != 0) { failed = true; continue; }
            data.resize(static_cast<std::size_t>(st.st_size));
            const bool read = ::read(in, data.data(), data.size()) == st.st_size;
            ::close(in);
            const std::string temporary = path + ".tmp";
            const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (!read || out < 0) { failed = true; continue; }
            const bool ok = ::write(out, data.data(), data.size()) == st.st_size &&
                            ::fchmod(out, st.st_mode & 07777) == 0;
            if (::close(out) != 0 || !ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
                ::unlink(temporary.c_str());
                failed = true;
            }
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    const int fd = ::open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0) failed = true;
    return failed ? 1 : 0;
}
EOF
  c++ -std=c++20 -O2 -pthread -o "$replace" "$replace.cpp"
fi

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

python3 - "$results" "$count" "$bytes" "$(nproc)" "$runs" "$(df --output=fstype "$work" | tail -1)" <<'EOF'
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
EOF
