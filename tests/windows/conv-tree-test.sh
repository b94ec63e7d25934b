#!/usr/bin/env bash
# orvelin-conv.exe against the Linux orvelin-conv on the same trees: every output byte must be
# the same. The trees are the shared corpus (../shared/corpus beside the checkout, when it is
# there) and a fixture tree made here: PHP files of UTF-8, TIS-620 and both line by line, with
# CR LF, LF and CR breaks, ^Z bytes, a BOM, folders and file names in Thai.
#   conv-tree-test.sh LINUX_CONV WINDOWS_CONV WINE_RUN...
# WINE_RUN... is the command that runs a Windows program (tools/windows/wine-run.sh --prefix
# DIR --dlls DIRS --); each run is in the same folder, on relative paths. Fails, saying why,
# where either program is missing. Each conversion is run on a copy of the trees for each
# program (-r in place, -r -o into a folder, and standard input to standard output), and the
# trees, the exit statuses and the converted standard output are compared.
set -euo pipefail
(($# >= 3)) || { echo "usage: conv-tree-test.sh LINUX_CONV WINDOWS_CONV WINE_RUN..." >&2; exit 2; }
linux=$1 windows=$2
shift 2
wine_run=("$@")
fail() { echo "conv-tree-test: $*" >&2; exit 1; }
[[ -f $linux && -x $linux ]] || fail "no Linux orvelin-conv at '$linux' (build it first)"
[[ -f $windows ]] || fail "no orvelin-conv.exe at '$windows' (build it first)"
linux=$(realpath "$linux") windows=$(realpath "$windows")
here=$(dirname "$(realpath "$0")")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# ---- The trees ----
mkdir -p source
corpus=$here/../../../shared/corpus
if [[ -d $corpus ]]; then
  cp -r "$corpus" source/corpus
  # Writable, as a user's own tree is: the shared corpus is read-only, which root on Linux
  # writes all the same and Windows, which has no such user, does not.
  chmod -R u+w source/corpus
  echo "conv-tree-test: the corpus $(realpath "$corpus") ($(find source/corpus -type f | wc -l) files) and a fixture tree"
else
  echo "conv-tree-test: no corpus at $corpus; a fixture tree only"
fi
python3 - source/fixture <<'PY'
import os, sys
root = sys.argv[1]
thai = "ภาษาไทย ทดสอบ"
tis = thai.encode("cp874")
files = {
    "utf8.php": ("<?php\n// " + thai + "\necho 'ok';\n").encode(),
    "tis620.php": b"<?php\r\n// " + tis + b"\r\necho '" + tis + b"';\r\n",
    "mixed.php": b"<?php\n// " + thai.encode() + b"\n// " + tis + b"\r\n$a = '\xe9t\xe9';\r// \x1a ^Z\n",
    "bom.php": b"\xef\xbb\xbf<?php // " + thai.encode() + b"\n",
    "no-final-break.inc": b"<?php // " + tis,
    "emoji.phtml": ("<?php // " + thai + " \U0001F600 \u20ac \u2014\n").encode(),
    "ascii.php": b"<?php\necho 1;\n",
    "empty.php": b"",
    "notes.txt": b"not taken: " + tis + b"\n",
    "ไทย/ชื่อไฟล์.php": b"<?php // " + tis + b"\n",
    "deep/a/b/c.php": b"<?php\r\n/* " + tis + b" */\r\n",
}
for name, data in files.items():
    path = os.path.join(root, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
PY

status=0
say_diff() { echo "conv-tree-test: $*" >&2; status=1; }

# ---- Each conversion, by each program ----
modes=("--to utf8" "--to ansi" "--to utf8 --eol crlf" "--to ansi --eol lf" "--to utf8 --repair"
  "--to ansi --strict")
for mode in "${modes[@]}"; do
  read -ra opts <<<"$mode"
  for form in in-place output; do
    rm -rf linux windows linux-out windows-out
    cp -r source linux && cp -r source windows
    extra_l=() extra_w=()
    [[ $form == output ]] && extra_l=(-o linux-out) extra_w=(-o windows-out)
    set +e
    "$linux" -q -r "${opts[@]}" "${extra_l[@]}" linux >linux.list 2>linux.err
    l=$?
    "${wine_run[@]}" "$windows" -q -r "${opts[@]}" "${extra_w[@]}" windows >windows.list 2>windows.err
    w=$?
    set -e
    [[ $l == "$w" ]] || say_diff "$mode ($form): exit $l on Linux, $w on Windows: $(head -3 windows.err)"
    if [[ $form == output ]]; then a=linux-out b=windows-out; else a=linux b=windows; fi
    [[ -d $a ]] || say_diff "$mode ($form): Linux wrote no $a"
    if ! diff -r "$a" "$b" >diff.out 2>&1; then
      say_diff "$mode ($form): the trees differ:"; head -20 diff.out >&2
    fi
    echo "conv-tree-test: $mode ($form): exit $l, $(find "$a" -type f | wc -l) files compared"
  done
  # Standard input to standard output, file by file.
  piped=0
  while IFS= read -r -d '' f; do
    set +e
    "$linux" "${opts[@]}" <"$f" >linux.out 2>/dev/null
    l=$?
    "${wine_run[@]}" "$windows" "${opts[@]}" <"$f" >windows.out 2>/dev/null
    w=$?
    set -e
    [[ $l == "$w" ]] || say_diff "$mode < $f: exit $l on Linux, $w on Windows"
    cmp -s linux.out windows.out || say_diff "$mode < $f: standard output differs"
    piped=$((piped + 1))
  done < <(find source/fixture -type f -print0)
  echo "conv-tree-test: $mode (standard input): $piped files compared"
done
((status == 0)) && echo "conv-tree-test: the same bytes from both programs"
exit "$status"
