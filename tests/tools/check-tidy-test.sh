#!/usr/bin/env bash
# tools/check-tidy.sh with the project's .clang-tidy, over a small tree and compile database of
# its own: each finding of a table fails the check and is named once, by its file, line and
# check (a header's once, however many files include it); the moc file a source includes from
# the build is not looked at; clean code passes.
#   check-tidy-test.sh <source folder>
set -euo pipefail
source_dir=$1
fail() { echo "check-tidy-test: $*" >&2; exit 1; }
tidy=${CLANG_TIDY:-clang-tidy}
for tool in "$tidy" python3; do
  command -v "$tool" >/dev/null || { echo "check-tidy-test: no $tool: skipped"; exit 77; }
done

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/tools" "$tree/php" "$tree/build/tests/x_autogen/include"
echo '#pragma once' >"$tree/php/Shared.h"
cp "$source_dir/tools/check-tidy.sh" "$tree/tools/"
cp "$source_dir/.clang-tidy" "$tree/"
# A generated file with names no rule of ours allows, included as a test includes its moc.
echo 'static int moc_local_ = 0; inline int use_it() { return moc_local_; }' \
  >"$tree/build/tests/x_autogen/include/X.moc"
for name in A B; do
  printf '[{"directory": "%s", "file": "php/%s.cpp", "command": "c++ -std=c++20 -I. -Ibuild/tests/x_autogen/include -c php/%s.cpp"}' \
    "$tree" "$name" "$name"
done | sed 's/}\[/},/g; s/$/]/' >"$tree/build/compile_commands.json"

# Code with no finding, in both files.
clean='#include "X.moc"
#include "php/Shared.h"
namespace orvelin {
struct TPoint {
    int x;
};
constexpr int kLimit = 3;
int Twice(int value) {
    return 2 * value + kLimit;
}
} // namespace orvelin'
echo "$clean" >"$tree/php/A.cpp"
echo "$clean" >"$tree/php/B.cpp"
run() { JOBS=2 CLANG_TIDY=$tidy bash "$tree/tools/check-tidy.sh" build 2>&1; }
out=$(run) || fail "clean code refused: $out"

# Each offending line (in php/B.cpp, after the clean code) and the check that must name it.
findings=(
  'int label_index = 0;|readability-identifier-naming'
  'struct Point {};|readability-identifier-naming'
  'void do_it() {}|readability-identifier-naming'
  'constexpr int limit = 3;|readability-identifier-naming'
  'class TBox { int width; public: int Width() const { return width; } };|readability-identifier-naming'
  'long Area(int w, int h) { return w * h; }|bugprone-implicit-widening-of-multiplication-result'
  '#include <string>
void Take(std::string s); void Use(const std::string& s) { std::string t = s; Take(t); }|performance-unnecessary-copy-initialization'
  'int Broken( {|clang-diagnostic-error'
)
for row in "${findings[@]}"; do
  code=${row%|*} check=${row##*|}
  { echo "$clean"; echo "$code"; } >"$tree/php/B.cpp"
  if out=$(run); then
    fail "passed: $code"
  fi
  grep -qE "^php/B\.cpp:[0-9]+:[0-9]+: $check: " <<<"$out" || fail "for '$code' said: $out"
  ! grep -q 'moc' <<<"$out" || fail "the moc file was looked at: $out"
  ! grep -q '^php/A\.cpp' <<<"$out" || fail "a finding in the clean file: $out"
done

# A header both files include: its finding is named once.
echo "$clean" >"$tree/php/B.cpp"
printf '#pragma once\nint shared_count = 0;\n' >"$tree/php/Shared.h"
if out=$(run); then fail "passed: a finding in php/Shared.h"; fi
[[ $(grep -c '^php/Shared\.h:2:5: readability-identifier-naming: ' <<<"$out") == 1 ]] ||
  fail "the header's finding not named once: $out"
echo "check-tidy-test: passed (${#findings[@]} findings)"
