#!/usr/bin/python3
"""Reads the editor as a screen reader does, over AT-SPI: the text, the caret, a line and a
character cell, and a caret and selection it sets. Prints one field per line for the test to
compare.
    atspi-client.py <application name> <seconds to wait>
"""
import sys
import time

import pyatspi


def editor(name, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == name:
                found = pyatspi.findDescendant(
                    app, lambda a: a is not None and a.getRole() == pyatspi.ROLE_TEXT)
                if found is not None:
                    return found
        time.sleep(0.2)
    sys.exit(f"atspi-client: no text object in {name}")


def main():
    text = editor(sys.argv[1], float(sys.argv[2])).queryText()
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
    text.setCaretOffset(cell)
    time.sleep(0.3)
    print("caret after set", text.caretOffset)
    text.setSelection(0, cell, cell + 3) if text.getNSelections() else text.addSelection(cell, cell + 3)
    time.sleep(0.3)
    start, end = text.getSelection(0)
    print("selection", start, end, repr(text.getText(start, end)))


main()
