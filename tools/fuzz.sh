#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while on a copy of its seed
# corpus (new inputs go to build-fuzz/corpus/, the seeds in tests/fuzz/corpus/ stay as they
# are). A crash stops the run with its input saved as build-fuzz/crash-*; add that input to the
# target's seeds and a test for it.
#   bash tools/fuzz.sh          # 60 seconds each
#   bash tools/fuzz.sh 3600     # an hour each
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-fuzz

CXX=clang++ cmake -S . -B "$build" -G Ninja -DORVELIN_FUZZ=ON -DORVELIN_BUILD_GUI=OFF \
  -DORVELIN_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 2
cmake --build "$build" --target codec_fuzz linelist_fuzz openpath_fuzz ansifold_fuzz conversion_fuzz tokenizer_fuzz \
  >/dev/null || exit 2

status=0
for target in codec linelist openpath ansifold conversion tokenizer; do
  work=$build/corpus/$target
  mkdir -p "$work"
  seeds=("tests/fuzz/corpus/$target")
  [[ $target == tokenizer ]] && seeds+=(tests/document/golden) # small PHP files
  if "$build/tests/fuzz/${target}_fuzz" -max_total_time="$seconds" -rss_limit_mb=4096 \
      -artifact_prefix="$build/crash-$target-" "$work" "${seeds[@]}" \
      >"$build/$target.log" 2>&1; then
    echo "fuzz $target: $(grep -Eo 'Done [0-9]+ runs in [0-9]+ second' "$build/$target.log" | tail -1), no crash"
  else
    echo "fuzz $target: FAILED, see $build/$target.log"
    tail -20 "$build/$target.log"
    status=1
  fi
done
exit $status
