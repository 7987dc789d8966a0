#!/usr/bin/env python3
"""Imports, once, the code-page maps the text front end's tables are built
from, as text under data/codepages/:

  gbk.txt         every two-byte GBK code (leads 81-FE, trails 40-FE) and
                  its Unicode value, from glibc iconv "GBK"
  gb18030.txt     the four-byte GB18030 sequences of the Basic Multilingual
                  Plane as runs "first-linear-index count first-code", from
                  glibc iconv "GB18030"
  cp950.txt       every two-byte CP950 (Big5) code and its Unicode value,
                  from glibc iconv "CP950"
  simplified.txt  "traditional simplified" pairs of Unihan's
                  kSimplifiedVariant (Debian unicode-data), BMP only, one
                  simplified form
  latinbase.txt   "letter base" pairs: Latin letters whose canonical
                  decomposition starts with an ASCII letter (UnicodeData.txt)

Run it on a Debian machine with unicode-data installed; the build never
runs it. Usage: tools/import_codepages.py [OUTDIR]
"""
import bz2
import ctypes
import ctypes.util
import os
import sys

libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t),
                       ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)]
libc.iconv_close.argtypes = [ctypes.c_void_p]


class Converter:
    """One glibc iconv conversion to UTF-32LE."""

    def __init__(self, charset):
        self.cd = libc.iconv_open(b"UTF-32LE", charset.encode())
        if self.cd in (None, ctypes.c_void_p(-1).value):
            raise SystemExit("iconv cannot open " + charset)

    def one(self, data):
        """The single code point data converts to, or None."""
        libc.iconv(self.cd, None, None, None, None)
        src = ctypes.create_string_buffer(data, len(data))
        out = ctypes.create_string_buffer(16)
        pin = ctypes.c_char_p(ctypes.addressof(src))
        nin = ctypes.c_size_t(len(data))
        pout = ctypes.c_char_p(ctypes.addressof(out))
        nout = ctypes.c_size_t(16)
        r = libc.iconv(self.cd, ctypes.byref(pin), ctypes.byref(nin), ctypes.byref(pout), ctypes.byref(nout))
        if r == ctypes.c_size_t(-1).value or nin.value != 0 or 16 - nout.value != 4:
            return None
        return int.from_bytes(out.raw[:4], "little")


def two_byte(charset):
    conv = Converter(charset)
    rows = []
    for lead in range(0x81, 0xFF):
        for trail in range(0x40, 0xFF):
            u = conv.one(bytes([lead, trail]))
            if u is not None and u <= 0xFFFF:
                rows.append((lead << 8 | trail, u))
    return rows


def gb18030_runs():
    conv = Converter("GB18030")
    runs = []
    for index in range(0, 39420):
        b4 = index % 10
        b3 = index // 10 % 126
        b2 = index // 1260 % 10
        b1 = index // 12600
        u = conv.one(bytes([0x81 + b1, 0x30 + b2, 0x81 + b3, 0x30 + b4]))
        if u is None or u > 0xFFFF:
            continue
        if runs and runs[-1][0] + runs[-1][1] == index and runs[-1][2] + runs[-1][1] == u:
            runs[-1][1] += 1
        else:
            runs.append([index, 1, u])
    return runs


def simplified(unicode_dir):
    pairs = []
    with bz2.open(os.path.join(unicode_dir, "Unihan_Variants.txt.bz2"), "rt", encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or "\tkSimplifiedVariant\t" not in line:
                continue
            code, _, values = line.rstrip("\n").split("\t")
            trad = int(code[2:], 16)
            simp = [int(v[2:], 16) for v in values.split()]
            if trad > 0xFFFF or simp[0] > 0xFFFF or simp[0] == trad:
                continue
            pairs.append((trad, simp[0]))
    return sorted(pairs)


def latin_bases(unicode_dir):
    """Latin letters U+00C0-U+024F whose canonical decomposition, followed
    through, starts with an ASCII letter."""
    first_of = {}
    letters = []
    with open(os.path.join(unicode_dir, "UnicodeData.txt"), encoding="utf-8") as f:
        for line in f:
            fields = line.split(";")
            code = int(fields[0], 16)
            if fields[5] and not fields[5].startswith("<"):
                first_of[code] = int(fields[5].split()[0], 16)
            if 0xC0 <= code <= 0x24F and fields[2].startswith("L"):
                letters.append(code)
    pairs = []
    for code in letters:
        base = code
        while base in first_of:
            base = first_of[base]
        if base != code and (0x41 <= base <= 0x5A or 0x61 <= base <= 0x7A):
            pairs.append((code, base))
    return pairs


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "data", "codepages")
    unicode_dir = "/usr/share/unicode"
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "gbk.txt"), "w") as f:
        f.write("# GBK code, Unicode value (glibc iconv GBK)\n")
        for code, u in two_byte("GBK"):
            f.write("%04X %04X\n" % (code, u))
    with open(os.path.join(out, "cp950.txt"), "w") as f:
        f.write("# CP950 code, Unicode value (glibc iconv CP950)\n")
        for code, u in two_byte("CP950"):
            f.write("%04X %04X\n" % (code, u))
    with open(os.path.join(out, "gb18030.txt"), "w") as f:
        f.write("# first four-byte linear index, count, first Unicode value (glibc iconv GB18030)\n")
        for index, count, u in gb18030_runs():
            f.write("%d %d %04X\n" % (index, count, u))
    with open(os.path.join(out, "simplified.txt"), "w") as f:
        f.write("# traditional, simplified (Unihan kSimplifiedVariant)\n")
        for trad, simp in simplified(unicode_dir):
            f.write("%04X %04X\n" % (trad, simp))
    with open(os.path.join(out, "latinbase.txt"), "w") as f:
        f.write("# Latin letter, its base letter (UnicodeData.txt decompositions)\n")
        for code, base in latin_bases(unicode_dir):
            f.write("%04X %04X\n" % (code, base))


if __name__ == "__main__":
    main()
