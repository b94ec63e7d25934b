#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over the project's own .cpp files, compiled as
# the build in BUILD compiles them (its compile_commands.json), on every core, and names each
# finding once, as "file:line:column: check: message"; exits 1 if there is one. Files the build
# generates (moc, resources) are not looked at; the project's headers are, through the files
# that include them.
#   bash tools/check-tidy.sh                 # over build/ (tools/test.sh runs this)
#   bash tools/check-tidy.sh build-asan      # another build folder
#   JOBS=6 CLANG_TIDY=clang-tidy-14 bash tools/check-tidy.sh
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
clang_tidy=${CLANG_TIDY:-clang-tidy}
jobs=${JOBS:-$(nproc)}
folders=(codec document php app cli bench tests tools)

command -v "$clang_tidy" >/dev/null || {
  echo "check-tidy: no $clang_tidy (bash tools/install-deps.sh test)" >&2
  exit 2
}
[[ -f $build/compile_commands.json ]] || {
  echo "check-tidy: no $build/compile_commands.json: configure and build $build first" >&2
  exit 2
}

# The sources of the compile commands that lie in the project's folders, once each.
mapfile -t files < <(python3 - "$build/compile_commands.json" "$PWD" "${folders[@]}" <<'EOF'
import json, os, sys
database, top, folders = sys.argv[1], sys.argv[2], sys.argv[3:]
seen = set()
for entry in json.load(open(database)):
    path = os.path.relpath(os.path.join(entry["directory"], entry["file"]), top)
    if path.split(os.sep)[0] in folders and path.endswith(".cpp") and path not in seen:
        seen.add(path)
        print(path)
EOF
)
((${#files[@]} > 0)) || { echo "check-tidy: no sources of ours in $build" >&2; exit 2; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# One clang-tidy per file; each writes what it says to a file of its own.
printf '%s\0' "${files[@]}" |
  xargs -0 -n 1 -P "$jobs" sh -c \
    '"$0" -p "$1" --quiet "$3" >"$2/$(printf %s "$3" | tr / _).txt" 2>&1 || true' \
    "$clang_tidy" "$build" "$out"

# A finding is a line "path:line:col: warning|error: message [check]"; a header's are said
# once, by its path in the source tree (not by the link of a library's include root). What the
# build generated (the moc files a test includes) is left out; a file clang-tidy could not
# process at all is a finding too.
mapfile -t findings < <(cat "$out"/*.txt |
  sed -nE 's#^(.*/)?include-roots/[^/]+/##; s#^'"$PWD"'/##; s#^\./##;
          s#^([^ :]+:[0-9]+:[0-9]+): (warning|error): (.*) \[([^],]+)(,-warnings-as-errors)?\]$#\1: \4: \3#p;
          s#^Error while processing '"$PWD"'/(.*)\.$#\1: clang-tidy could not process it#p' |
  grep -v -e "^$build/" -e '_autogen/' |
  sort -u)

if ((${#findings[@]} == 0)); then
  echo "check-tidy: no finding in ${#files[@]} files (.clang-tidy)"
  exit 0
fi
printf '%s\n' "${findings[@]}"
echo "check-tidy: ${#findings[@]} findings in ${#files[@]} files (.clang-tidy)"
exit 1
