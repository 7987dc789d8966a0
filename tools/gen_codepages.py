#!/usr/bin/env python3
"""Compiles the code-page text of data/codepages/ into the text front end's
table resources (little-endian), at build time:

  unigbk1.bin   Mandarin Unicode-to-GBK table 1: type 1 (direct range) over
                U+4E00-U+9FA5, the CJK block that GB2312's hanzi lie in
  unigbk2.bin   Mandarin Unicode-to-GBK table 2: type 2 (sorted pairs) for
                every other code that has a code
  unigbkx.bin   the extra table: type 2, the full-width targets of the
                small forms
  gbkcode.bin   GBK to Unicode: u16 per (lead - 0x81) x 191 + trail - 0x40,
                with GB18030's euro sign A2E3, which GBK leaves empty
  gb18030.bin   u32 n, n u32 range starts, n u32 deltas (four-byte linear
                index + delta = Unicode value; delta 0: no character),
                closed by a delta-0 range
  big5.bin      Big5 to Unicode, laid out like gbkcode.bin

Only GBK leads A1-A9 and B0-F7 with trails A1-FE are kept for the
Unicode-to-GBK tables (GB2312's hanzi and symbols): GBK's other codes
would read as inline syllable codes or symbols. A character without such
a code takes its simplified variant's; accented Latin letters take their
base letter in row A3.

Usage: gen_codepages.py DATADIR OUTDIR
"""
import os
import struct
import sys

CJK_FIRST = 0x4E00
CJK_LAST = 0x9FA5
PAIRS_FIRST = 0x0080
LEAD_COUNT = 0xFE - 0x81 + 1   # 126
TRAIL_COUNT = 0xFE - 0x40 + 1  # 191
GB18030_BMP_END = 39420        # first four-byte linear index past the BMP

# The small forms and the full-width forms they are read as; the extra
# table holds the targets.
SMALL_FORM_TARGETS = [0x2236, 0xFF0C, 0x3001, 0xFF0E, 0xFF1B, 0xFF1A, 0xFF1F, 0xFF01, 0xFF08, 0xFF09, 0xFF5B,
                      0xFF5D, 0x3014, 0x3015, 0xFF03, 0xFF06, 0xFF0A, 0xFF0B, 0xFF0D, 0xFF1C, 0xFF1E, 0xFF1D,
                      0xFF3C, 0xFF04, 0xFF05, 0xFF20]


def read_pairs(path, base=16):
    rows = []
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            a, b = line.split()[:2]
            rows.append((int(a, base), int(b, 16)))
    return rows


def kept(gbk):
    lead, trail = gbk >> 8, gbk & 0xFF
    return (0xA1 <= lead <= 0xA9 or 0xB0 <= lead <= 0xF7) and 0xA1 <= trail <= 0xFE


def unicode_to_gbk(datadir):
    """Unicode value -> two GBK bytes, for the Mandarin tables."""
    to_gbk = {}
    for gbk, u in read_pairs(os.path.join(datadir, "gbk.txt")):
        if kept(gbk) and u > 0x80 and u not in to_gbk:
            to_gbk[u] = gbk
    for letter, base in read_pairs(os.path.join(datadir, "latinbase.txt")):
        to_gbk[letter] = 0xA300 | base | 0x80
    for trad, simp in read_pairs(os.path.join(datadir, "simplified.txt")):
        if trad not in to_gbk and simp in to_gbk and 0xB0 <= to_gbk[simp] >> 8:
            to_gbk[trad] = to_gbk[simp]
    return to_gbk


def table_header(kind, first, count):
    return struct.pack("<IIII", 0, kind, first, count)


def range_table(to_gbk):
    data = bytearray()
    for u in range(CJK_FIRST, CJK_LAST + 1):
        data += struct.pack(">H", to_gbk.get(u, 0))   # lead byte, then trail byte
    return table_header(1, CJK_FIRST, CJK_LAST - CJK_FIRST + 1) + bytes(data)


def pair_table(codes, to_gbk):
    pairs = sorted((u, to_gbk[u]) for u in codes if u in to_gbk)
    data = bytearray(struct.pack("<I", len(pairs)))
    for u, gbk in pairs:
        data += struct.pack("<H", u - PAIRS_FIRST) + struct.pack(">H", gbk)
    return table_header(2, PAIRS_FIRST, len(pairs)) + bytes(data)


# Two-byte codes that GB18030 assigns and GBK leaves empty, read by code
# page 936 as GB18030 reads them: A2E3 is the euro sign.
GB18030_TWO_BYTE = [(0xA2E3, 0x20AC)]


def code_table(path, extra=()):
    values = [0] * (LEAD_COUNT * TRAIL_COUNT)
    for code, u in read_pairs(path) + list(extra):
        lead, trail = code >> 8, code & 0xFF
        if 0x81 <= lead <= 0xFE and 0x40 <= trail <= 0xFE:
            values[(lead - 0x81) * TRAIL_COUNT + trail - 0x40] = u
    return struct.pack("<%dH" % len(values), *values)


def gb18030_table(path):
    ranges = []   # [start, delta]
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            index, count, u = line.split()
            index, count, u = int(index), int(count), int(u, 16)
            delta = (u - index) & 0xFFFFFFFF
            assert delta != 0
            end = ranges[-1][2] if ranges else 0
            if index > end:
                ranges.append([end, 0, index])
            if ranges and ranges[-1][1] == delta and ranges[-1][2] == index:
                ranges[-1][2] = index + count
            else:
                ranges.append([index, delta, index + count])
    ranges.append([max(ranges[-1][2], 0), 0, GB18030_BMP_END])
    n = len(ranges)
    return struct.pack("<I", n) + struct.pack("<%dI" % n, *[r[0] for r in ranges]) + \
        struct.pack("<%dI" % n, *[r[1] for r in ranges])


def main():
    datadir, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    to_gbk = unicode_to_gbk(datadir)
    others = [u for u in to_gbk if not CJK_FIRST <= u <= CJK_LAST and u != 0x20AC]
    files = {
        "unigbk1.bin": range_table(to_gbk),
        "unigbk2.bin": pair_table(others, to_gbk),
        "unigbkx.bin": pair_table(SMALL_FORM_TARGETS, to_gbk),
        "gbkcode.bin": code_table(os.path.join(datadir, "gbk.txt"), GB18030_TWO_BYTE),
        "gb18030.bin": gb18030_table(os.path.join(datadir, "gb18030.txt")),
        "big5.bin": code_table(os.path.join(datadir, "cp950.txt")),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
