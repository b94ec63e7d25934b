#!/usr/bin/env bash
# The built editor read by a screen reader's means: started as `orvelin FILE` under Xvfb with
# the accessibility bus, read over AT-SPI by tests/app/atspi-client.py (pyatspi). Exit 77 (a
# skip) where a tool is missing.
#   atspi-test.sh <path of orvelin>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[[ -x /usr/bin/python3 ]] && /usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
  { echo "atspi-test: no python3-pyatspi: skipped"; exit 77; }
if [[ -z ${ORVELIN_ATSPI_INNER:-} ]]; then
  ORVELIN_ATSPI_INNER=1 exec bash "$here/under-x.sh" bash "$0" "$@"
fi
orvelin=$1
work=$(mktemp -d)
trap 'kill ${app:-} 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "atspi-test: $*" >&2; exit 1; }

# A TIS-620 line (read into Thai), a UTF-8 Thai line with its vowel and tone mark, CR LF
# breaks (the editor holds LF breaks between lines, none after the last).
printf '<?php\r\n// \xa1\xd2\xc3\r\n$a = "\xe0\xb8\x81\xe0\xb8\xb5\xe0\xb9\x88";\r\n' >"$work/thai.php"
"$orvelin" "$work/thai.php" 2>"$work/err" &
app=$!
/usr/bin/python3 "$here/atspi-client.py" orvelin 20 >"$work/read" || fail "the client failed: $(cat "$work/read")"
cat >"$work/want" <<'WANT'
count 24
text '<?php\n// การ\n$a = "กี่";'
caret 0
line '$a = "กี่";' 13 24
char 'กี่' 19 22
caret after set 19
selection 19 22 'กี่'
WANT
diff -u "$work/want" "$work/read" || fail "the client read otherwise"
echo "atspi-test: passed"
