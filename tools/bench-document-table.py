#!/usr/bin/env python3
# The document commands' table of tools/bench.sh, from the document_bench JSON files in DOCS
# (and DOCS/a11y/Keystroke.json, the keystrokes with a screen reader's bridge, if there).
#   python3 tools/bench-document-table.py DOCS
import glob, json, os, sys
docs = sys.argv[1]
ms, mb, rss, worst = {}, {}, {}, {}
for path in glob.glob(os.path.join(docs, "*.json")):
    for b in json.load(open(path))["benchmarks"]:
        name, arg = b["run_name"].split("/")[:2]
        key = (name[3:], int(arg))
        ms[key] = b["real_time"]
        mb[key] = b.get("MB", 0)
        rss[key] = b.get("peak_rss_MB", 0)
        worst[key] = b.get("worst_ms", float("nan"))
print()
print("Document commands over the real editor (offscreen), PHP TIS-620 corpus prefixes; ms, mean of 3 runs")
print(f"{'UTF-8 MB':>8} {'hand raw':>9} {'open':>7} {'x raw':>6} {'peak/MB':>8} {'write':>7} {'save u8':>8} {'x':>5}"
      f" {'write an':>8} {'save ansi':>9} {'x':>5} {'fold':>5} {'switch':>7} {'x open':>7}")
for e in (1, 2, 4, 8):
    g = lambda n: ms.get((n, e), float("nan"))
    size = mb.get(("Open", e), 0)
    print(f"{size:8.0f} {g('HandUtf8ToTheControl'):9.0f} {g('Open'):7.0f} {g('Open') / g('HandUtf8ToTheControl'):6.2f}"
          f" {rss.get(('Open', e), 0) / size if size else 0:8.2f} {g('WriteSameBytesOnce'):7.0f} {g('SaveUtf8'):8.0f}"
          f" {g('SaveUtf8') / g('WriteSameBytesOnce'):5.2f} {g('WriteAnsiBytesOnce'):8.0f} {g('SaveAnsi'):9.0f}"
          f" {g('SaveAnsi') / g('WriteAnsiBytesOnce'):5.2f} {g('FoldAnsiOnly'):5.0f} {g('SwitchScript'):7.0f}"
          f" {g('SwitchScript') / g('Open'):7.2f}")
print(f"keystroke with repaint, mean (slowest) of 50: {ms.get(('Keystroke', 0), float('nan')):.1f} ms"
      f" ({worst.get(('Keystroke', 0), float('nan')):.1f}) in a tiny file, {ms.get(('Keystroke', 8), float('nan')):.1f} ms"
      f" ({worst.get(('Keystroke', 8), float('nan')):.1f}) at the end of the largest")
print(f"a Thai character typed and Left over its cell, both repainted: {ms.get(('ThaiKeystroke', 0), float('nan')):.1f} ms"
      f" ({worst.get(('ThaiKeystroke', 0), float('nan')):.1f}) in a tiny file, {ms.get(('ThaiKeystroke', 8), float('nan')):.1f} ms"
      f" ({worst.get(('ThaiKeystroke', 8), float('nan')):.1f}) at the end of the largest")
a11y = {}
if os.path.exists(os.path.join(docs, "a11y", "Keystroke.json")):
    for b in json.load(open(os.path.join(docs, "a11y", "Keystroke.json")))["benchmarks"]:
        a11y[int(b["run_name"].split("/")[1])] = (b["real_time"], b.get("worst_ms", float("nan")))
if a11y:
    print(f"the same with a screen reader's bridge listening (X, accessibility bus): {a11y[0][0]:.1f} ms"
          f" ({a11y[0][1]:.1f}) in a tiny file, {a11y[8][0]:.1f} ms ({a11y[8][1]:.1f}) at the end of the largest")
print(f"a screen reader's first question (the character index over the whole text): "
      f"{ms.get(('CharacterIndex', 8), float('nan')):.0f} ms for the largest")
print("peak/MB: the open's peak resident memory (whole process) per MB of UTF-8 text")
print("fold: the ANSI save's folding alone, without the file")
