#!/usr/bin/env python3
"""Writes the lexicon builder's identifier block: the block that the build
tool's data resource holds under {E55B3796-3165-49B7-82DB-4B300A593BD4}.

Layout (little-endian u32 words): the block's size in bytes, a word that
nothing reads, then the offsets of the block's two tables. Nothing reads
the tables, so both are empty and sit at the block's end.

Usage: gen_idblock.py OUTPUT
"""
import struct
import sys


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: gen_idblock.py OUTPUT")
    size = 16
    block = struct.pack("<4I", size, 0, size, size)
    with open(sys.argv[1], "wb") as f:
        f.write(block)


if __name__ == "__main__":
    main()
