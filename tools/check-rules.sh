#!/usr/bin/env bash
# Checks two of the README's naming rules in every C++ source and header of the project, by
# reading the text (no build needed; tools/check-tidy.sh checks every name on the compiled
# code):
# - a header of ours is included by its path from the top ("app/editor/TSynEdit.h", and in the
#   tests "support/Golden.h"), never by a name relative to the including file ("TSynEdit.h");
#   only the moc files the build makes beside a test are included by their bare name;
# - no snake_case name is declared: no member like label_index_, no type, alias or namespace
#   like line_list, no variable or parameter like first_byte after its type. The standard
#   library's protocol names (is_transparent, value_type ...) are what they must be.
# Names each offence as "file:line: what" and exits 1 if there is one.
#   bash tools/check-rules.sh          # tools/test.sh runs this
set -euo pipefail
cd "$(dirname "$0")/.."

folders=(codec document php app cli bench tests tools)
mapfile -d '' files < <(find "${folders[@]}" \
  -type d -exec test -e '{}/CMakeCache.txt' ';' -prune -o \
  -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)

python3 - "${files[@]}" <<'EOF'
import os, re, sys

# Where a quoted include may be found: from the top, or (the tests' shared helpers) tests/.
include_roots = ["", "tests/"]
# Names the standard library's protocols fix.
std_names = {"is_transparent", "value_type", "size_type", "difference_type", "reference",
             "const_reference", "pointer", "const_pointer", "iterator", "const_iterator",
             "iterator_category", "char_type", "traits_type", "element_type"}

snake = r"[a-z][a-z0-9]*(?:_[a-z0-9]+)+"
# (pattern, what): each pattern's group 1 is the offending name.
declarations = [
    (re.compile(r"\b(" + snake + r"_)(?![\w(])"), "snake_case member"),
    (re.compile(r"\b(?:class|struct|union|enum(?:\s+class)?|namespace)\s+(" + snake + r")\b"),
     "snake_case type or namespace"),
    (re.compile(r"\busing\s+(" + snake + r")\s*="), "snake_case alias"),
    (re.compile(r"(?:\b(?:auto|bool|char|int|long|short|unsigned|float|double|size_t|"
                r"std::[\w:<>]+|T[A-Z]\w*|Q[A-Z]\w*)|>)\s*(?:const\s*)?[&*]*\s+(" + snake +
                r")\s*(?:[=;,)\[{]|\((?!\)))"), "snake_case variable or parameter"),
]

def code_of(line):
    """The line without its string and character literals and its // comment."""
    line = re.sub(r'"(?:[^"\\]|\\.)*"', '""', line)
    line = re.sub(r"(?<![\w'])'(?:[^'\\]|\\.)+'", "''", line)
    return line.split("//", 1)[0]

offences = []
for path in sys.argv[1:]:
    in_block_comment = False
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, raw in enumerate(f, 1):
            where = f"{path}:{number}"
            include = re.match(r'\s*#\s*include\s+"([^"]+)"', raw)
            if include:
                name = include.group(1)
                if name.endswith(".moc"):
                    continue
                if "/" not in name or not any(os.path.isfile(root + name) for root in include_roots):
                    offences.append(f'{where}: include "{name}" by its path from the top')
                continue
            line = raw
            if in_block_comment:
                if "*/" not in line:
                    continue
                line = line.split("*/", 1)[1]
                in_block_comment = False
            line = code_of(line)
            while "/*" in line:
                head, _, tail = line.partition("/*")
                if "*/" in tail:
                    line = head + tail.split("*/", 1)[1]
                else:
                    line, in_block_comment = head, True
            if line.lstrip().startswith("#"):
                continue  # preprocessor lines: macros are the libraries' names
            for pattern, what in declarations:
                for m in pattern.finditer(line):
                    if m.group(1) not in std_names:
                        offences.append(f"{where}: {what} {m.group(1)}")

for o in offences:
    print(o)
if offences:
    print(f"check-rules: {len(offences)} offences in {len(sys.argv) - 1} files")
    sys.exit(1)
print(f"check-rules: includes and names kept in {len(sys.argv) - 1} files")
EOF
