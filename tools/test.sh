#!/usr/bin/env bash
# Installs what is missing, checks the C++ files' format (tools/check-format.sh) and the
# README's include and naming rules (tools/check-rules.sh), builds with warnings as errors, and
# runs every test headless: the whole suite, then clang-tidy over that build
# (tools/check-tidy.sh), then the tests without the editor once more under AddressSanitizer +
# UndefinedBehaviorSanitizer, then the editor's Qt Test suite (ctest label "gui") under the
# same sanitizers with LeakSanitizer on, then each fuzz target briefly, and last the Windows
# build with its tests under Wine (tools/build-windows.sh check).
# Ends with a pass/fail line per stage, with its time; the exit status is 0 only when every
# stage passed.
set -uo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh || exit 2

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen QTEST_DISABLE_STACK_DUMP=1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

results=()
stage() { # name, command...
  local name=$1; shift
  echo "==> $name"
  local start=$SECONDS verdict=FAIL
  "$@" && verdict=PASS
  results+=("$verdict  $name ($((SECONDS - start)) s)")
}

build_and_test() { # build dir, cmake options...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null &&
    cmake --build "$dir" -j "$jobs" &&
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600
}

stage "format of the C++ files (clang-format, .clang-format)" bash tools/check-format.sh
stage "includes by path, no snake_case (tools/check-rules.sh)" bash tools/check-rules.sh
stage "build and test (all tests)" build_and_test build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVELIN_WERROR=ON
stage "clang-tidy over the build (.clang-tidy)" bash tools/check-tidy.sh build
stage "build and test under ASan+UBSan (all but the editor)" \
  build_and_test build-asan -DCMAKE_BUILD_TYPE=Debug -DORVELIN_SANITIZE=ON -DORVELIN_BUILD_GUI=OFF \
  -DORVELIN_WERROR=ON

# The editor and its Qt Test suite under ASan+UBSan. LeakSanitizer stays on: a leak of ours
# fails the stage, and tools/lsan-gui.supp is the one place for what the libraries beneath keep
# on purpose. The tests without the editor already ran under ASan above; here only the "gui"
# label runs. StressTest (50 MB files, 10 million lines) takes about 90 s of this stage.
gui_under_asan() {
  local dir=build-asan-gui
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVELIN_SANITIZE=ON \
    -DORVELIN_BUILD_GUI=ON -DORVELIN_WERROR=ON >/dev/null &&
    cmake --build "$dir" -j "$jobs" &&
    LSAN_OPTIONS=suppressions=$PWD/tools/lsan-gui.supp \
      ctest --test-dir "$dir" -L '^gui$' --no-tests=error -j "$jobs" --output-on-failure --timeout 600
}
stage "build and test the editor under ASan+UBSan (gui label, leaks checked)" gui_under_asan

stage "fuzz each target for 20 s (clang, libFuzzer)" bash tools/fuzz.sh 20

# The Windows build: the libraries cross-built from Debian's sources (cached outside the work
# tree: the first run builds Qt, about 6 minutes on 15 cores), the programs and tests built with
# mingw-w64, the tests run under Wine, the installer and the zip made, then the installer end to
# end under Xvfb and orvelin-conv.exe -r, both against the Linux build above.
stage "Windows: cross-build, tests under Wine, installer and converter end to end" \
  env ORVELIN_LINUX_BUILD="$PWD/build" bash tools/build-windows.sh check

echo
echo "==== summary ===="
status=0
for r in "${results[@]}"; do
  echo "$r"
  [[ $r == PASS* ]] || status=1
done
((status == 0)) && echo "ALL PASSED" || echo "SOME FAILED"
exit $status
