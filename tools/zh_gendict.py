#!/usr/bin/env python3
"""Compiles the Mandarin data of data/zh/ into the front end's resources.

    tools/zh_gendict.py DATA_DIR SYLLABLE_SOURCE OUT_DIR

Reads chars.txt and words.txt (imported by tools/zh_import.py), surnames.txt,
lexicon.txt and namemodel.txt (written by hand) and the Mandarin spellings
of the engine's syllable table (SYLLABLE_SOURCE, kocefront_chssymbol.cpp),
and writes OUT_DIR/MandarinDictionary.bin, WordLexicon.bin and
NameModel.bin, little-endian. Every limit of the formats is checked; data
that breaks one stops the generator with the file and line named and exit
status 1.
"""

import math
import os
import re
import struct
import sys


class DataError(Exception):
    pass


def fail(where, what):
    raise DataError(f"{where}: {what}")


# --- Syllables -------------------------------------------------------------

def read_spellings(path):
    rows = re.findall(r'^\s*\{\d+, \d+, 0, "([A-Za-z]+)"\},', open(path, encoding="utf-8").read(), re.M)
    if len(rows) < 696:
        fail(path, f"found {len(rows)} Mandarin rows, expected 696")
    index = {}
    for i, s in enumerate(rows[:696]):
        index.setdefault(s, i)
    return index


def split_reading(text, where):
    m = re.fullmatch(r"([a-zA-Z]+)([1-9])", text)
    if not m:
        fail(where, f"bad reading {text!r} (letters and a tone digit 1-9)")
    return m.group(1), int(m.group(2))


def syllable_code(index, text, where):
    letters, tone = split_reading(text, where)
    if letters not in index:
        fail(where, f"spelling {letters!r} is not in the syllable table")
    return (index[letters] + 1) * 16 + tone


def gbk(ch, where):
    try:
        b = ch.encode("gb2312")
    except UnicodeEncodeError:
        fail(where, f"{ch!r} is not a GB2312 character")
    if len(b) != 2 or not (0xB0 <= b[0] <= 0xF7 and 0xA1 <= b[1] <= 0xFE):
        fail(where, f"{ch!r} is not a GB2312 hanzi")
    return b[0], b[1]


def lines(path):
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.strip()
            if line and not line.startswith("#"):
                yield f"{path}:{n}", line


# --- Costs -----------------------------------------------------------------
# The segmentation adds 110 per word and 32 more per single character to the
# cost byte, and picks the cheapest split: a unigram model in which a word
# costs K x (ln TOTAL - ln frequency). K = 20 makes the most frequent words
# cost about the 110 the segmentation adds anyway (20 x (17.9 - 12.6));
# TOTAL is about e^17.9, the sum of the frequencies.
K = 20.0
LN_TOTAL = 17.9


def cost_byte(freq, extra):
    c = round(K * (LN_TOTAL - math.log(freq + 1)) - extra)
    return min(255, max(0, c))


def word_cost(freq, n):
    c = cost_byte(freq, 110)
    if n >= 3:
        c = min(252, (c + 2) // 4 * 4)  # stored as a 6-bit count of fours
    return c


# --- The dictionary --------------------------------------------------------

INDEX_AT = 8
INDEX_ENTRIES = 94 * 72
MAX_HEADER_WORDS = 11


def u16s(values):
    return struct.pack("<%dH" % len(values), *values)


class Dictionary:
    def __init__(self, data_dir, index):
        self.index = index
        self.chars = {}   # char -> (freq, [codes], [readings], where)
        self.words = {}   # char -> {length: [(word, freq, selections, where)]}
        self.labels = {}  # char -> (letters, [values], where)
        for where, line in lines(os.path.join(data_dir, "chars.txt")):
            parts = line.split()
            if len(parts) < 3 or not parts[1].isdigit():
                fail(where, "expected 'character frequency reading...'")
            c = parts[0]
            gbk(c, where)
            readings = parts[2:]
            if len(readings) > 7:
                fail(where, f"{len(readings)} readings, at most 7")
            if len(set(readings)) != len(readings):
                fail(where, "a reading listed twice")
            codes = [syllable_code(index, r, where) for r in readings]
            self.chars[c] = (int(parts[1]), codes, readings, where)
        for where, line in lines(os.path.join(data_dir, "words.txt")):
            parts = line.split()
            if len(parts) < 4 or not parts[1].isdigit():
                fail(where, "expected 'word frequency reading...'")
            w, readings = parts[0], parts[2:]
            if not 2 <= len(w) <= 4:
                fail(where, f"{w!r}: a word has 2 to 4 characters")
            if len(readings) != len(w):
                fail(where, f"{w!r}: {len(readings)} readings for {len(w)} characters")
            sel = []
            for c, r in zip(w, readings):
                gbk(c, where)
                if c not in self.chars:
                    fail(where, f"{c!r} is not in chars.txt")
                if r not in self.chars[c][2]:
                    fail(where, f"{r!r} is not a reading of {c!r}")
                sel.append(self.chars[c][2].index(r))
            self.words.setdefault(w[0], {}).setdefault(len(w), []).append((w, int(parts[1]), sel, where))
        for where, line in lines(os.path.join(data_dir, "surnames.txt")):
            parts = line.split()
            if len(parts) < 3:
                fail(where, "expected 'character labels value...'")
            c, letters, values = parts[0], parts[1], parts[2:]
            gbk(c, where)
            if not 1 <= len(letters) <= 9 or not letters.isalpha() or len(values) != len(letters):
                fail(where, "1 to 9 label letters, one value each")
            vals = []
            for v in values:
                if not v.isdigit() or int(v) % 2 or int(v) > 254:
                    fail(where, f"label value {v!r}: an even number up to 254 (stored halved in 7 bits)")
                vals.append(int(v))
            if c not in self.chars:
                fail(where, f"{c!r} is not in chars.txt")
            self.labels[c] = (letters, vals, where)

    def entry(self, w, freq, sel, where):
        """The words of one list entry."""
        n = len(w)
        cost = word_cost(freq, n)
        has_sel = any(sel)
        if n == 2:
            head = cost | (0x2000 if has_sel else 0)
        else:
            head = (cost // 4) | (0x2000 if has_sel else 0)  # structure bits 6-7: 0
        out = [head]
        for c in w[1:]:
            lead, trail = gbk(c, where)
            out.append(lead | trail << 8)
        if has_sel:
            for i in sel:
                if i > 7:
                    fail(where, "reading index above 7")
            if n == 2:
                out.append(0x8000 | sel[0] << 8 | sel[1] << 11)
            else:
                v = 0x8000
                for k, i in enumerate(sel):
                    v |= i << (3 * k)
                out.append(v)
        return out

    def build(self, out_path):
        label_strings = [b""]  # table B: entry 0 is "no labels"
        label_index = {}
        for c, (letters, _, where) in sorted(self.labels.items()):
            key = letters.encode("ascii")
            if key not in label_index:
                label_index[key] = len(label_strings)
                label_strings.append(key)
                if len(label_strings) > 256:
                    fail(where, "more than 255 label strings")

        body = bytearray()
        base = INDEX_AT + 4 * INDEX_ENTRIES
        index = [0] * INDEX_ENTRIES
        for c in sorted(self.chars):
            freq, codes, readings, where = self.chars[c]
            lead, trail = gbk(c, where)
            slot = (trail - 0xA1) * 72 + (lead - 0xB0)
            lists = self.words.get(c, {})
            if not codes:
                fail(where, "a character needs a reading")
            if len(codes) == 1 and not lists and c not in self.labels:
                index[slot] = 0x80000000 | codes[0]
                continue
            cost = cost_byte(freq, 142)
            words = [cost | (len(codes) << 12)]  # type 0, default reading 0
            lsts = []
            for n in (2, 3, 4):
                ws = sorted(lists.get(n, []), key=lambda e: [gbk(ch, e[3]) for ch in e[0][1:]])
                lst = []
                for w, f, sel, wh in ws:
                    lst += self.entry(w, f, sel, wh)
                lsts.append(lst)
            n2, n3, n4 = (len(x) for x in lsts)
            label = 0
            label_words = []
            if c in self.labels:
                letters, vals, _ = self.labels[c]
                label = label_index[letters.encode("ascii")]
                vals = vals + [0] * (len(vals) % 2)
                for a, b in zip(vals[0::2], vals[1::2]):
                    label_words.append(0x8000 | (a // 2) | (b << 7))
            if n3 == 0 and n4 == 0 and n2 <= 63:
                words += [label | n2 << 8] + label_words
            elif n2 <= 255 and n4 <= 255 and n3 <= 63:
                words += [label | n3 << 8 | 1 << 14] + label_words + [n2 | n4 << 8]
            elif n2 <= 4095 and n3 <= 4095 and n4 <= 4095:
                words += [label | (n3 & 0x3F) << 8 | 2 << 14] + label_words
                words += [n2 | (n3 & 0xF0) << 8, n4 | (n3 & 0xF00) << 4]
            else:
                fail(where, f"word lists of {n2}, {n3}, {n4} 16-bit words: at most 4,095 each")
            if len(words) > MAX_HEADER_WORDS:
                fail(where, "record header longer than 11 words")
            words += codes
            for lst in lsts:
                words += lst
            offset = base + len(body)
            if (offset >> 1) >= 1 << 24:
                fail(where, "dictionary too large for 24-bit word ids")
            index[slot] = offset
            body += u16s(words)

        # Table A: every tag string empty (the generator uses types 0 to 14,
        # which carry one tag of value 1 without a string).
        a_at = base + len(body)
        table_a = u16s([512] * 256) + b"\0"
        body += table_a
        body += b"\0" * (len(body) % 2)
        b_at = base + len(body)
        offsets = []
        strings = bytearray()
        for s in label_strings:
            offsets.append(512 + len(strings))
            strings += s + b"\0"
        offsets += [512] * (256 - len(offsets))
        body += u16s(offsets) + strings
        out = struct.pack("<II", a_at, b_at) + struct.pack("<%dI" % INDEX_ENTRIES, *index) + body
        write(out_path, out)


# --- The word lexicon ------------------------------------------------------

def build_lexicon(data_dir, index, out_path):
    words = []
    spell_ids = {}
    for where, line in lines(os.path.join(data_dir, "lexicon.txt")):
        parts = line.split(maxsplit=1)
        if len(parts) != 2:
            fail(where, "expected 'word reading... | reading...'")
        w = parts[0]
        if not 1 <= len(w) <= 6:
            fail(where, "a lexicon word has 1 to 6 characters")
        for c in w:
            gbk(c, where)
        readings = []
        for alt in parts[1].split("|"):
            syl = alt.split()
            if len(syl) != len(w):
                fail(where, f"{len(syl)} syllables for {len(w)} characters")
            pairs = []
            for s in syl:
                letters, tone = split_reading(s, where)
                if letters not in index:
                    fail(where, f"spelling {letters!r} is not in the syllable table")
                spell_ids.setdefault(letters, len(spell_ids))
                pairs.append((spell_ids[letters], tone))
            readings.append(pairs)
        if len(readings) > 128:
            fail(where, "at most 128 readings")
        # The record of a word holds 2k ids per alternative, the dictionary's
        # reading included, plus one separator between alternatives.
        k = len(w)
        if 2 * k * (len(readings) + 1) + len(readings) > 128:
            fail(where, "readings do not fit one 128-byte word record")
        words.append((w, readings, where))

    spelling = bytearray(struct.pack("<H", len(spell_ids)))
    for s, i in sorted(spell_ids.items(), key=lambda x: x[1]):
        spelling += struct.pack("<H", i) + s.encode("ascii") + b"\0"

    def key(ch, where):
        lead, trail = gbk(ch, where)
        return lead | trail << 8

    by_first = {}
    for w, readings, where in words:
        k = key(w[0], where)
        if any(x[0] == w for x in by_first.get(k, [])):
            fail(where, f"{w} listed twice")
        by_first.setdefault(k, []).append((w, readings, where))
    firsts = sorted(by_first)

    trie = bytearray()

    def node(chars, end):
        """One node: its characters and, when a word ends there, its readings."""
        body = bytearray([len(chars) | (0x80 if end and len(end[1]) > 1 else 0)])
        for ch in chars:
            body += struct.pack("<H", ch)
        at = len(body)
        body += b"\xff" * 8  # first child, next sibling: patched
        if end:
            w, readings, _ = end
            if len(readings) > 1:
                body.append(len(readings) - 1)
            for r, pairs in enumerate(readings):
                mask = (1 if r == 0 else 0) | sum(1 << (c + 1) for c in range(len(pairs)))
                body.append(mask)
                for sid, tone in pairs:
                    body += struct.pack("<HH", sid, ord(str(tone)))
        else:
            body.append(0)
        return body, at

    # A plain character trie: the root of a first character holds no
    # characters; every node below it holds one. node_at keeps each node's
    # offset of its child and sibling links, patched as children are placed.
    node_at = {}

    def place(entries, depth, chars, end):
        body, at = node(chars, end)
        off = len(trie)
        node_at[off] = at
        trie.extend(body)
        children = {}
        for w, readings, where in entries:
            if len(w) > depth:
                children.setdefault(key(w[depth], where), []).append((w, readings, where))
        prev = None
        for ch in sorted(children):
            group = children[ch]
            ending = next((e for e in group if len(e[0]) == depth + 1), None)
            child = place(group, depth + 1, [ch], ending)
            if prev is None:
                struct.pack_into("<I", trie, off + at, child)
            else:
                struct.pack_into("<I", trie, prev + node_at[prev] + 4, child)
            prev = child
        return off

    roots = []
    for k in firsts:
        group = by_first[k]
        ending = next((e for e in group if len(e[0]) == 1), None)
        roots.append(place(group, 1, [], ending))

    header = 20
    spelling_at = header
    group_at = spelling_at + len(spelling)
    groups = struct.pack("<I", 1) + struct.pack("<HI", 0, len(firsts))
    first_at = group_at + len(groups)
    first = u16s(firsts)
    nodes_at = first_at + len(first)
    nodes = struct.pack("<%dI" % len(roots), *roots)
    trie_at = nodes_at + len(nodes)
    out = struct.pack("<5I", spelling_at, group_at, first_at, nodes_at, trie_at)
    out += spelling + groups + first + nodes + trie
    write(out_path, out)


# --- The name model --------------------------------------------------------

def build_name_model(data_dir, out_path):
    arcs = {}
    finals = {}
    order = []
    for where, line in lines(os.path.join(data_dir, "namemodel.txt")):
        if "=" in line:
            name, _, rest = line.partition("=")
            name = name.strip()
            v = rest.split()
            if len(v) != 4 or not all(x.isdigit() for x in v):
                fail(where, "expected 'node = threshold type position words'")
            threshold, kind, position, count = map(int, v)
            if threshold > 0xFFFF or kind > 255 or not 1 <= position <= 15 or not 2 <= count <= 15:
                fail(where, "threshold 0-65535, type 0-255, position 1-15, words 2-15")
            finals[name] = (threshold, kind, position, count, where)
        else:
            name, _, rest = line.partition(":")
            name = name.strip()
            if not rest.strip():
                fail(where, "expected 'node: label>target ...'")
            if name in arcs:
                fail(where, f"node {name} listed twice")
            lst = []
            for a in rest.split():
                label, _, target = a.partition(">")
                if len(label) != 1 or not label.isalpha() or not target:
                    fail(where, f"bad arc {a!r}")
                lst.append((label, target, where))
            arcs[name] = lst
            order.append(name)
    if "start" not in arcs:
        fail(os.path.join(data_dir, "namemodel.txt"), "no start node")
    nodes = [n for n in order if n != "start"]
    for n in finals:
        if n not in nodes:
            nodes.append(n)
    for n in order:
        for _, t, where in arcs[n]:
            if t not in nodes:
                fail(where, f"arc to unknown node {t}")
            if len(arcs.get(t, [])) > 127:
                fail(where, f"node {t} has more than 127 arcs")
    offsets = {}
    at = 4 + 4 * len(arcs["start"])
    for n in nodes:
        offsets[n] = at
        at += (4 if n in finals else 0) + 4 * len(arcs.get(n, []))
        if at > 0xFFFF:
            fail(n, "model larger than 64 KiB")

    def arc(label, target):
        return ord(label) | len(arcs.get(target, [])) << 8 | (0x8000 if target in finals else 0) | offsets[target] << 16

    out = struct.pack("<HH", 1, len(arcs["start"]))
    out += b"".join(struct.pack("<I", arc(lb, t)) for lb, t, _ in arcs["start"])
    for n in nodes:
        if n in finals:
            threshold, kind, position, count, _ = finals[n]
            out += struct.pack("<I", threshold | kind << 16 | position << 24 | count << 28)
        out += b"".join(struct.pack("<I", arc(lb, t)) for lb, t, _ in arcs.get(n, []))
    write(out_path, out)


def write(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    data_dir, syllables, out_dir = sys.argv[1:]
    index = read_spellings(syllables)
    os.makedirs(out_dir, exist_ok=True)
    Dictionary(data_dir, index).build(os.path.join(out_dir, "MandarinDictionary.bin"))
    build_lexicon(data_dir, index, os.path.join(out_dir, "WordLexicon.bin"))
    build_name_model(data_dir, os.path.join(out_dir, "NameModel.bin"))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except DataError as e:
        print(f"zh_gendict: {e}", file=sys.stderr)
        sys.exit(1)
    except OSError as e:
        print(f"zh_gendict: {e}", file=sys.stderr)
        sys.exit(1)
