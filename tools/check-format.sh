#!/usr/bin/env bash
# Checks that every C++ source and header of the project is formatted as .clang-format says
# (clang-format --dry-run --Werror) and names each file that is not; exits 1 if there is one.
# Build folders are skipped: only the source folders below are walked, and in them every
# folder holding a CMakeCache.txt. A hand-aligned table may be kept as it is between
# `// clang-format off` and `// clang-format on`.
#   bash tools/check-format.sh          # check (tools/test.sh runs this)
#   bash tools/check-format.sh --fix    # format the files that deviate, in place
#   CLANG_FORMAT=clang-format-14 bash tools/check-format.sh
set -euo pipefail
cd "$(dirname "$0")/.."

folders=(codec document php app cli bench tests tools)
clang_format=${CLANG_FORMAT:-clang-format}

fix=false
case ${1:-} in
  "") ;;
  --fix) fix=true ;;
  *) echo "usage: bash tools/check-format.sh [--fix]" >&2; exit 2 ;;
esac
command -v "$clang_format" >/dev/null || {
  echo "check-format: no $clang_format (bash tools/install-deps.sh test)" >&2
  exit 2
}
# A .clang-format the program cannot read would make every file look deviating.
"$clang_format" --dump-config >/dev/null || exit 2

mapfile -d '' files < <(find "${folders[@]}" \
  -type d -exec test -e '{}/CMakeCache.txt' ';' -prune -o \
  -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)

# The files clang-format would change, checked a few at a time on every core.
mapfile -t deviating < <(printf '%s\0' "${files[@]}" |
  xargs -0 -n 8 -P "$(nproc)" sh -c \
    'for f; do "$0" --dry-run --Werror "$f" >/dev/null 2>&1 || printf "%s\n" "$f"; done' \
    "$clang_format" | sort)

if ((${#deviating[@]} == 0)); then
  echo "check-format: all ${#files[@]} C++ files formatted as .clang-format says"
  exit 0
fi
if $fix; then
  "$clang_format" -i "${deviating[@]}"
  printf 'check-format: formatted %s\n' "${deviating[@]}"
  echo "check-format: formatted ${#deviating[@]} of ${#files[@]} C++ files"
  exit 0
fi
printf 'check-format: not formatted: %s\n' "${deviating[@]}"
echo "check-format: ${#deviating[@]} of ${#files[@]} C++ files deviate from .clang-format" \
  "(bash tools/check-format.sh --fix formats them)"
exit 1
