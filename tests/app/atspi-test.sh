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

# A TIS-620 line (read into Thai), UTF-8 Thai lines with above vowels and tone marks, one
# ending in a cell of three characters; CR LF breaks (the editor holds LF breaks between
# lines, none after the last).
printf '<?php\r\n// \xa1\xd2\xc3\r\n$a = "%s";\r\n$b = "%s";\r\n// %s\r\n' \
  $'\xe0\xb8\xaa\xe0\xb8\xa7\xe0\xb8\xb1\xe0\xb8\xaa\xe0\xb8\x94\xe0\xb8\xb5' \
  $'\xe0\xb8\x81\xe0\xb8\xb5\xe0\xb9\x88' $'\xe0\xb8\x99\xe0\xb9\x89\xe0\xb8\xb3' >"$work/thai.php"
"$orvelin" "$work/thai.php" 2>"$work/err" &
app=$!
/usr/bin/python3 "$here/atspi-client.py" orvelin 20 "$work/attributes" >"$work/read" ||
  fail "the client failed: $(cat "$work/read")"
echo "atspi-test: the attribute runs read:"
cat "$work/attributes"
# Each run holds the offset asked, and the runs of a line give the whole line (the runs of the
# control's styles: "<?php" a symbol, the break a blank, the ";", the comment to the text's end).
# The hidden script menu and its items are nowhere, showing or not.
cat >"$work/want" <<'WANT'
name 'Editor'
count 46
text '<?php\n// การ\n$a = "สวัสดี";\n$b = "กี่";\n// น้ำ'
caret 0
line '$b = "กี่";\n' 28 40
char 'กี่' 34 37
run '<?php' 4 0 5 holds the offset '<?php' fg-color=128,0,128 bg-color=255,255,255 style=normal font=yes
read by runs '<?php' whole line empty runs 0
run '$a = "สวัสดี";' 26 26 27 holds the offset ';' fg-color=128,0,128 bg-color=255,255,255 style=normal font=yes
read by runs '$a = "สวัสดี";' whole line empty runs 0
run '// น้ำ' 43 40 46 holds the offset '// น้ำ' fg-color=128,128,128 bg-color=255,255,255 style=italic font=yes
run '// น้ำ' 44 40 46 holds the offset '// น้ำ' fg-color=128,128,128 bg-color=255,255,255 style=italic font=yes
run '// น้ำ' 45 40 46 holds the offset '// น้ำ' fg-color=128,128,128 bg-color=255,255,255 style=italic font=yes
read by runs '// น้ำ' whole line empty runs 0
menu ['File', 'New', 'Open', 'Save', 'Save Type ANSI', 'Save Type UTF8', 'Exit']
hidden menus exposed []
caret after set 34
selection 34 37 'กี่'
WANT
diff -u "$work/want" "$work/read" || fail "the client read otherwise"
echo "atspi-test: passed"
