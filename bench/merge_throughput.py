#!/usr/bin/env python3
"""Joins the throughput tool's tables of one path: the x86-64 plug-in's turns
and the 32-bit DLL's, each figure the median of its turns.

  bench/merge_throughput.py PATH X86_64_TABLE... -- DLL_TABLE...

Prints "PATH OPERATION BYTES X86_64_PLUGIN X86_64_KERNEL DLL_PLUGIN DLL_KERNEL"
(MB/s) per operation and size, in the order of the first table.
"""

import statistics
import sys


def read_table(path):
    """{(operation, bytes): (plug-in, kernel)} from one run of the tool."""
    rows = {}
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) != 4 or not fields[0][:3] in ("ECB", "CBC"):
                continue
            rows[(fields[0], int(fields[1]))] = (float(fields[2]), float(fields[3]))
    if not rows:
        sys.exit(f"{path}: no throughput rows")
    return rows


def medians(tables, key):
    """(plug-in, kernel) medians over the turns that measured `key`."""
    present = [t[key] for t in tables if key in t]
    if not present:
        return None
    return tuple(statistics.median(v[i] for v in present) for i in range(2))


def main():
    args = sys.argv[1:]
    if len(args) < 4 or "--" not in args[1:]:
        sys.exit(__doc__)
    split = args.index("--", 1)
    path, native_files, dll_files = args[0], args[1:split], args[split + 1:]
    if not native_files or not dll_files:
        sys.exit(__doc__)
    native = [read_table(f) for f in native_files]
    dll = [read_table(f) for f in dll_files]
    for key in native[0]:
        ours, theirs = medians(native, key), medians(dll, key)
        cells = [f"{v:.1f}" for v in ours] + ([f"{v:.1f}" for v in theirs] if theirs else ["-", "-"])
        print(path, key[0], key[1], *cells)


if __name__ == "__main__":
    main()
