#!/usr/bin/env bash
# tools/check-rules.sh on a small tree of its own: each offence of a table is named with its
# file and line, and what keeps the rules (includes from the top, the moc include, the standard
# library's names, snake_case in strings and comments) passes.
#   check-rules-test.sh <source folder>
set -euo pipefail
source_dir=$1
fail() { echo "check-rules-test: $*" >&2; exit 1; }
command -v python3 >/dev/null || { echo "check-rules-test: no python3: skipped"; exit 77; }

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/tools" "$tree/php" "$tree/tests/support" "$tree/tests/php"
cp "$source_dir/tools/check-rules.sh" "$tree/tools/"
touch "$tree/php/Lexer.h" "$tree/tests/support/Golden.h"

# Code that keeps the rules.
cat >"$tree/php/Lexer.cpp" <<'EOF'
#include "php/Lexer.h"
#include "support/Golden.h"
#include "LexerTest.moc"

#include <string_view>

struct TLabelHash {
    using is_transparent = void;
};
// a comment may say label_index_ or first_byte
/* and so may a block comment: std::size_t first_byte = 0;
   over two lines: int line_count; */
const char* kText = "int first_byte = 0; struct line_list";
std::string_view Name(std::string_view text, int lineCount) {
    text.remove_prefix(1'000); // digit separators are no character literals
    return text.substr(0, static_cast<std::size_t>(lineCount));
}
EOF
out=$(bash "$tree/tools/check-rules.sh" 2>&1) || fail "clean tree refused: $out"

# Each offence, and what the check must say for it.
offences=(
  '#include "Lexer.h"|include "Lexer.h" by its path from the top'
  '#include "php/Missing.h"|include "php/Missing.h" by its path from the top'
  'int label_index_ = 0;|snake_case member label_index_'
  'struct line_list {};|snake_case type or namespace line_list'
  'namespace php_detail {}|snake_case type or namespace php_detail'
  'using byte_view = int;|snake_case alias byte_view'
  'void F(const std::string& first_byte);|snake_case variable or parameter first_byte'
  'void G() { auto lao_ko = 1; }|snake_case variable or parameter lao_ko'
  'std::vector<int> line_ends;|snake_case variable or parameter line_ends'
  'TLexState end_state = kStart;|snake_case variable or parameter end_state'
)
for row in "${offences[@]}"; do
  code=${row%%|*} said=${row#*|}
  printf '// line 1\n%s\n' "$code" >"$tree/tests/php/Offence.cpp"
  if out=$(bash "$tree/tools/check-rules.sh" 2>&1); then
    fail "passed: $code"
  fi
  grep -qxF "tests/php/Offence.cpp:2: $said" <<<"$out" || fail "for '$code' said: $out"
done
rm "$tree/tests/php/Offence.cpp"

# A folder holding a build (its CMakeCache.txt) is not walked.
mkdir -p "$tree/tests/build-x"
touch "$tree/tests/build-x/CMakeCache.txt"
echo 'int label_index_ = 0;' >"$tree/tests/build-x/moc_x.cpp"
out=$(bash "$tree/tools/check-rules.sh" 2>&1) || fail "a build folder was walked: $out"
echo "check-rules-test: passed (${#offences[@]} offences)"
