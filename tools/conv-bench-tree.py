#!/usr/bin/env python3
# Splits one PHP file into the tree tools/conv-bench.sh converts: N files, each with the
# "<?php" line and its share of the source's lines.
#   python3 tools/conv-bench-tree.py SOURCE TREE N
import os, sys
source, tree, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
data = open(source, "rb").read()
# 100 folders of 100 files, each cut at the first line break past its share of the bytes.
at = 0
for i in range(n):
    end = len(data) if i == n - 1 else data.index(b"\n", max(at, (i + 1) * len(data) // n)) + 1
    folder = os.path.join(tree, "d%02d" % (i // 100))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%05d.php" % i), "wb") as f:
        f.write(b"<?php\n" + data[at:end])
    at = end
