#!/usr/bin/env python3
# The tree tools/crash-test.sh kills conversions of: 2,000 TIS-620 PHP files of Thai string
# lines in 8 folders (one of them, "locked", is made root's by the script), the same on every
# run (a fixed seed).
#   python3 tools/crash-test-tree.py FOLDER
import os, random, sys
t = sys.argv[1]
rng = random.Random(1234)
thai = bytes(range(0xA1, 0xDB)) + bytes(range(0xDF, 0xFC))
for i in range(2000):
    d = os.path.join(t, "locked" if i % 10 == 0 else "d%d" % (i % 7))
    os.makedirs(d, exist_ok=True)
    lines = []
    for n in range(rng.randint(50, 1500)):
        words = bytes(rng.choice(thai) for _ in range(rng.randint(3, 30)))
        lines.append(b"$m['k%d'] = '" % n + words + b"';")
    with open(os.path.join(d, "f%04d.php" % i), "wb") as f:
        f.write(b"<?php\n" + b"\n".join(lines) + b"\n")
