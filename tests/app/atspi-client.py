#!/usr/bin/python3
"""Reads the editor as a screen reader does, over AT-SPI: the text object's name, the text, the
caret, a line and a character cell, a caret and selection it sets, the attribute runs of lines
read the way Orca splits a line before it speaks it, and the names of every object the
application exposes. Prints one field per line for the test to compare; the full attribute sets
go to the file named third.
    atspi-client.py <application name> <seconds to wait> <attribute log>
"""
import sys
import time

import pyatspi


def application(name, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == name:
                found = pyatspi.findDescendant(
                    app, lambda a: a is not None and a.getRole() == pyatspi.ROLE_TEXT)
                if found is not None:
                    return app, found
        time.sleep(0.2)
    sys.exit(f"atspi-client: no text object in {name}")


def runs_over(text, start, end):
    """The attribute runs over [start, end) as Orca walks them: from each run's end to the next,
    a step of at least one character, each run clipped to the range."""
    runs = []
    offset = start
    while offset < end:
        attrs, run_start, run_end = text.getAttributeRun(offset, True)
        runs.append((offset, run_start, run_end))
        offset = max(run_end, offset + 1)
    return runs


def attribute_fields(attrs):
    """The attributes that do not depend on the fonts installed, and whether a font is named."""
    pairs = dict(a.split(":", 1) for a in attrs)
    fixed = [f"{k}={pairs[k]}" for k in ("fg-color", "bg-color", "style", "weight") if k in pairs]
    font = "family-name" in pairs and pairs.get("size", "").isdigit()
    return " ".join(fixed + ["font=" + ("yes" if font else "no")])


def read_lines_by_runs(text, whole, log):
    # The last character of three lines: ASCII, a Thai string and a statement's ";", and a line
    # that ends in a cell of three characters (every one of them asked).
    for line, lasts in (("<?php", 1), ('$a = "\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35";', 1),
                        ("// \u0e19\u0e49\u0e33", 3)):
        first = whole.index(line)
        _, line_start, line_end = text.getTextAtOffset(first, pyatspi.TEXT_BOUNDARY_LINE_START)
        for offset in range(first + len(line) - lasts, first + len(line)):
            attrs, start, end = text.getAttributeRun(offset, True)
            ok = start <= offset < end and line_start <= start and end <= line_end
            print("run", repr(line), offset, start, end, "holds the offset" if ok else "WRONG",
                  repr(text.getText(start, end)), attribute_fields(attrs))
            log.write(f"{offset} ({start}-{end}) {text.getText(start, end)!r}: "
                      f"{sorted(attrs)}\n")
        runs = runs_over(text, line_start, line_end)
        pieces = [text.getText(max(s, o), min(e, line_end)) for o, s, e in runs if s < e]
        empty = sum(1 for _, s, e in runs if s >= e)
        read = "".join(pieces)
        whole_line = text.getText(line_start, line_end)
        print("read by runs", repr(line), "whole line" if read == whole_line else repr(read),
              f"empty runs {empty}")


def exposed_names(app):
    """Every object reachable from the application, showing or not, as role and name."""
    found = pyatspi.findAllDescendants(app, lambda a: a is not None)
    return [(a.getRoleName(), a.name) for a in found if a is not None]


def main():
    app, editor = application(sys.argv[1], float(sys.argv[2]))
    print("name", repr(editor.name))
    text = editor.queryText()
    count = text.characterCount
    print("count", count)
    print("text", repr(text.getText(0, -1)))
    print("caret", text.caretOffset)
    whole = text.getText(0, -1)
    cell = whole.index("\u0e01\u0e35")  # the cell of a base, its vowel and tone mark
    line = text.getTextAtOffset(cell, pyatspi.TEXT_BOUNDARY_LINE_START)
    print("line", repr(line[0]), line[1], line[2])
    char = text.getTextAtOffset(cell + 1, pyatspi.TEXT_BOUNDARY_CHAR)
    print("char", repr(char[0]), char[1], char[2])
    with open(sys.argv[3], "w", encoding="utf-8") as log:
        read_lines_by_runs(text, whole, log)
    names = exposed_names(app)
    print("menu", [n for r, n in names if r in ("menu item", "check menu item", "menu")])
    hidden = {"Use UTF8 Code", "Thai Code", "Lao Code", "KHMer Code", "Mynmar Code",
              "Malaya Code", "Mongol Code"}
    print("hidden menus exposed", sorted(n for _, n in names if n in hidden))
    text.setCaretOffset(cell)
    time.sleep(0.3)
    print("caret after set", text.caretOffset)
    text.setSelection(0, cell, cell + 3) if text.getNSelections() else text.addSelection(cell, cell + 3)
    time.sleep(0.3)
    start, end = text.getSelection(0)
    print("selection", start, end, repr(text.getText(start, end)))


main()
