#!/usr/bin/env python3
"""Imports the Mandarin readings and word frequencies once from pinned open
packages into the compact text files of data/zh/.

    tools/zh_import.py [--scratch DIR] [--out DIR]

Fetches, with their ordinary clients, into the scratch folder (default
build/zhimport): the Debian package python3-jieba 0.42.1-3 (jieba/dict.txt:
words with frequencies), the npm packages @pinyin-pro/data 1.3.1
(json/complete.json: the readings of the same words and of single
characters; json/modern.json: a list of modern words with their readings
and frequencies) and pinyin 2.11.2 (data/dict-zi.js: every reading of a
character; data/phrases-dict.js: word readings, a second opinion and a
phrase list). Each download is checked against its pinned SHA-256.

Writes (UTF-8, one entry a line, sorted, no timestamps):
  chars.txt  every GB2312 hanzi: character, frequency, readings (most used
             first, at most 7)
  words.txt  every kept word of 2 to 4 GB2312 hanzi: word, frequency,
             one reading per character
Readings are pinyin letters with the tone as a digit (u-umlaut as v,
neutral tone 5). Prints what it counted; exits non-zero naming the file and
line of anything it cannot read.
"""

import argparse
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import unicodedata

PINS = [
    # (file name, fetch command, sha256)
    ("python3-jieba_0.42.1-3_all.deb", ["apt-get", "download", "python3-jieba=0.42.1-3"],
     "44e3fb01421b1710e08245eae02416a2d07e9bb08887d96de5b60d58e3d39caa"),
    ("pinyin-pro-data-1.3.1.tgz", ["npm", "pack", "@pinyin-pro/data@1.3.1"],
     "f9c8d16bcb6882fb94ae60d65068b154d952533a43948e62c4ac0ae0e6bbd36a"),
    ("pinyin-2.11.2.tgz", ["npm", "pack", "pinyin@2.11.2"],
     "a530c8ef44f59044896342c8d88e745eac9e56184a89a86f18612b9a252a6ae8"),
]

# The two spellings that the sources use and the syllable table lacks, and
# the row that reads each: the table spells n + ve as nue (as it has lue
# beside lve), and the syllabic ng of the interjection 嗯 is its fng.
ALIASES = {"nve": "nue", "ng": "fng"}

MAX_READINGS = 7

# The dictionary lists the words that begin with a character in one list per
# length, each at most 4,095 16-bit words long. An entry takes one word for
# its header, one per character after the first, and one more when a
# character does not take its first reading (the reading selection).
MAX_LIST_WORDS = 4095


def entry_words(word, reading, readings_of):
    return len(word) + (1 if any(r != readings_of[c][0] for c, r in zip(word, reading)) else 0)


def keeps_syllables(word, reading, readings_of):
    """True when every character of the word takes the syllable of its first
    reading (a tone alone does not count: a build reads no tones)."""
    return all(r.rstrip("0123456789") == readings_of[c][0].rstrip("0123456789") for c, r in zip(word, reading))


def cut_lists(lists, words, readings_of, bump):
    """The words kept of each list {(first character, length): [word]}, words
    being {word: (frequency, reading)}. A list within its 4,095 16-bit words
    keeps all; a longer one keeps first the words that give a character
    another syllable than its first reading's (without them the character
    would be read with that one), then the rest, each group by frequency,
    and drops those that no longer fit (counted through bump)."""
    kept = []
    for key in sorted(lists):
        ws = sorted(lists[key], key=lambda w: (-words[w][0], w))
        if sum(entry_words(w, words[w][1], readings_of) for w in ws) > MAX_LIST_WORDS:
            ws.sort(key=lambda w: (keeps_syllables(w, words[w][1], readings_of), -words[w][0], w))
        used = 0
        for w in ws:
            n = entry_words(w, words[w][1], readings_of)
            if used + n > MAX_LIST_WORDS:
                bump("rare words dropped past a list's 4,095 16-bit words")
                continue
            used += n
            kept.append(w)
    return kept

TONE_MARKS = {"\u0304": 1, "\u0301": 2, "\u030c": 3, "\u0300": 4}


class ImportError_(Exception):
    pass


def fail(where, what):
    raise ImportError_(f"{where}: {what}")


def fetch(scratch):
    os.makedirs(scratch, exist_ok=True)
    for name, cmd, digest in PINS:
        path = os.path.join(scratch, name)
        if not os.path.exists(path):
            subprocess.run(cmd, cwd=scratch, check=True, stdout=subprocess.DEVNULL)
        got = hashlib.sha256(open(path, "rb").read()).hexdigest()
        if got != digest:
            fail(path, f"checksum {got}, expected {digest}")
    root = os.path.join(scratch, "x")
    if os.path.isdir(root):
        shutil.rmtree(root)
    os.makedirs(root)
    subprocess.run(["dpkg", "-x", os.path.join(scratch, PINS[0][0]), os.path.join(root, "jieba")], check=True)
    for name, sub in ((PINS[1][0], "ppdata"), (PINS[2][0], "pinyin")):
        with tarfile.open(os.path.join(scratch, name)) as t:
            t.extractall(os.path.join(root, sub), filter="data")
    return {
        "jieba": os.path.join(root, "jieba/usr/lib/python3/dist-packages/jieba/dict.txt"),
        "complete": os.path.join(root, "ppdata/package/json/complete.json"),
        "modern": os.path.join(root, "ppdata/package/json/modern.json"),
        "dictzi": os.path.join(root, "pinyin/package/data/dict-zi.js"),
        "phrases": os.path.join(root, "pinyin/package/data/phrases-dict.js"),
    }


def to_digits(syllable, where):
    """'lǘ' -> 'lv2', 'ma' -> 'ma5'; raises on anything that is not pinyin."""
    tone = 5
    letters = []
    for ch in unicodedata.normalize("NFD", syllable.strip().lower()):
        if ch in TONE_MARKS:
            tone = TONE_MARKS[ch]
        elif ch == "\u0308":  # diaeresis: u-umlaut
            if not letters or letters[-1] != "u":
                fail(where, f"bad umlaut in {syllable!r}")
            letters[-1] = "v"
        elif ch == "\u0302":  # circumflex: ê
            if not letters or letters[-1] != "e":
                fail(where, f"bad circumflex in {syllable!r}")
            letters[-1] = "ê"
        elif "a" <= ch <= "z":
            letters.append(ch)
        else:
            fail(where, f"not pinyin: {syllable!r}")
    return "".join(letters), tone


class Table:
    """The Mandarin spellings, read from the engine's own table source."""

    def __init__(self, path):
        self.rows = re.findall(r'^\s*\{\d+, \d+, 0, "([A-Za-z]+)"\},', open(path, encoding="utf-8").read(), re.M)
        if len(self.rows) < 696:
            fail(path, f"found {len(self.rows)} Mandarin rows")
        self.rows = self.rows[:696]
        self.index = {}
        for i, s in enumerate(self.rows):
            self.index.setdefault(s, i)
        self.aliased = {}

    def spell(self, syllable, where):
        s, tone = to_digits(syllable, where)
        if s not in self.index:
            if s not in ALIASES:
                fail(where, f"spelling {s!r} is not in the syllable table and has no alias")
            self.aliased[s] = self.aliased.get(s, 0) + 1
            s = ALIASES[s]
        return f"{s}{tone}"


def gb2312_hanzi():
    out = []
    for lead in range(0xB0, 0xF8):
        for trail in range(0xA1, 0xFF):
            try:
                out.append(bytes([lead, trail]).decode("gb2312"))
            except UnicodeDecodeError:
                pass  # D7FA-D7FE hold no character
    return out


def read_jieba(path):
    freq = {}
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            parts = line.split()
            if len(parts) < 2 or not parts[1].isdigit():
                fail(f"{path}:{n}", "expected 'word frequency [tag]'")
            freq[parts[0]] = freq.get(parts[0], 0) + int(parts[1])
    return freq


def read_dictzi(path):
    out = {}
    pat = re.compile(r'^dict\[0x([0-9a-f]+)\] = "([^"]*)";')
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            m = pat.match(line)
            if m:
                out[chr(int(m.group(1), 16))] = (m.group(2).split(","), f"{path}:{n}")
    return out


def read_phrases(path):
    out = {}
    pat = re.compile(r'^"([^"]+)":\s*(\[.*\]),?\s*$')
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            m = pat.match(line)
            if m:
                out[m.group(1)] = ([r[0] for r in json.loads(m.group(2))], f"{path}:{n}")
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    top = os.path.dirname(here)
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--scratch", default=os.path.join(top, "build", "zhimport"))
    ap.add_argument("--out", default=os.path.join(top, "data", "zh"))
    args = ap.parse_args()

    src = fetch(args.scratch)
    table = Table(os.path.join(top, "source/vqttsfront/tts/engine/kt-ce/kocefront_chssymbol.cpp"))
    hanzi = gb2312_hanzi()
    gb = set(hanzi)
    jieba = read_jieba(src["jieba"])
    complete = json.load(open(src["complete"], encoding="utf-8"))
    modern = json.load(open(src["modern"], encoding="utf-8"))
    dictzi = read_dictzi(src["dictzi"])
    phrases = read_phrases(src["phrases"])
    count = {}

    def bump(k, n=1):
        count[k] = count.get(k, 0) + n

    # Words: every jieba word of 2 to 4 GB2312 hanzi. Its reading comes from
    # pinyin-pro, which lists the same words; the pinyin package decides
    # only where pinyin-pro has no reading of the right length. Where both
    # read a word and differ, pinyin-pro wins (counted).
    words = {}
    for w, f in jieba.items():
        if not 2 <= len(w) <= 4 or any(c not in gb for c in w):
            continue
        reading = None
        if w in complete:
            syl = complete[w][0].split()
            if len(syl) == len(w):
                reading = [table.spell(s, f"complete.json[{w}]") for s in syl]
        other = None
        if w in phrases and len(phrases[w][0]) == len(w):
            try:
                other = [table.spell(s, phrases[w][1]) for s in phrases[w][0]]
            except ImportError_:
                # A slip in the second opinion (such as "yie") makes it no
                # opinion; the first source must read cleanly.
                bump("second-opinion readings with a spelling outside the table (ignored)")
        if reading is None and other is not None:
            reading = other
            bump("words read by the pinyin package only")
        elif reading is not None and other is not None and reading != other:
            bump("words the two sources read differently (pinyin-pro kept)")
        if reading is None:
            bump("words without a reading in either source (dropped)")
            continue
        words[w] = (f, reading)

    # Words the frequency list lacks: those of pinyin-pro's modern word list
    # (its frequencies are jieba's scaled by 1e-12), then those of the pinyin
    # package's phrase list, which counts none: such a word is taken as seen
    # once, the least a counted word has, so that it wins a split only over
    # rare characters and never moves a reading the counted words settle.
    for w, (r, weight) in modern.items():
        if w in words or not 2 <= len(w) <= 4 or any(c not in gb for c in w):
            continue
        syl = r.split()
        if len(syl) != len(w):
            bump("modern words without a reading of their length (dropped)")
            continue
        words[w] = (max(1, round(weight * 1e12)), [table.spell(s, f"modern.json[{w}]") for s in syl])
        bump("words from the modern word list")
    for w, (syl, where) in phrases.items():
        if w in words or not 2 <= len(w) <= 4 or any(c not in gb for c in w):
            continue
        if len(syl) != len(w):
            bump("phrase-list words without a reading of their length (dropped)")
            continue
        try:
            reading = [table.spell(s, where) for s in syl]
        except ImportError_:
            bump("phrase-list words with a spelling outside the table (dropped)")
            continue
        words[w] = (1, reading)
        bump("words from the phrase list")

    # Characters: the reading pinyin-pro gives the character alone comes
    # first; then the character's other readings by how often the kept
    # words use them (frequency-weighted), then the rest of the pinyin
    # package's readings in its order. A reading only the words use is
    # added too. Past 7 readings the least used are dropped (counted), and
    # so are the words that need them.
    usage = {}
    for w, (f, reading) in words.items():
        for c, r in zip(w, reading):
            u = usage.setdefault(c, {})
            u[r] = u.get(r, 0) + f + 1
    chars = {}
    for c in hanzi:
        own = []
        if c in complete:
            for s in complete[c][0].split():
                own.append(table.spell(s, f"complete.json[{c}]"))
        if c in dictzi:
            readings, where = dictzi[c]
            others = [table.spell(s, where) for s in readings if s]
        else:
            others = []
        if not own and not others:
            fail("chars", f"no reading for {c} (U+{ord(c):04X})")
        first = own[:1] or others[:1]
        rest = []
        for r in own[1:] + others:
            if r not in first and r not in rest:
                rest.append(r)
        u = usage.get(c, {})
        for r in sorted(u, key=lambda r: (-u[r], r)):
            if r not in first and r not in rest:
                rest.append(r)
                bump("readings added from word use")
        rest.sort(key=lambda r: -u.get(r, 0))  # stable: pinyin package order among the unused
        readings = first + rest
        if len(readings) > MAX_READINGS:
            bump("character readings dropped past 7", len(readings) - MAX_READINGS)
            readings = readings[:MAX_READINGS]
        chars[c] = (jieba.get(c, 0), readings)

    kept = {}
    lists = {}
    for w, (f, reading) in words.items():
        if all(r in chars[c][1] for c, r in zip(w, reading)):
            lists.setdefault((w[0], len(w)), []).append(w)
        else:
            bump("words dropped: a reading past the character's 7")
    readings_of = {c: r for c, (_, r) in chars.items()}
    for w in cut_lists(lists, words, readings_of, bump):
        kept[w] = words[w]
    for s, n in sorted(table.aliased.items()):
        bump(f"syllables read through the alias {s} -> {ALIASES[s]}", n)

    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "chars.txt"), "w", encoding="utf-8", newline="\n") as f:
        f.write("# Generated by tools/zh_import.py. Do not edit. character frequency readings...\n")
        for c in hanzi:
            fr, readings = chars[c]
            f.write(f"{c} {fr} {' '.join(readings)}\n")
    with open(os.path.join(args.out, "words.txt"), "w", encoding="utf-8", newline="\n") as f:
        f.write("# Generated by tools/zh_import.py. Do not edit. word frequency readings...\n")
        for w in sorted(kept):
            fr, reading = kept[w]
            f.write(f"{w} {fr} {' '.join(reading)}\n")
    bump("characters written", len(hanzi))
    bump("words written", len(kept))
    for k in sorted(count):
        print(f"{count[k]:8d}  {k}")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except ImportError_ as e:
        print(f"zh_import: {e}", file=sys.stderr)
        sys.exit(1)
    except (OSError, subprocess.CalledProcessError, json.JSONDecodeError) as e:
        print(f"zh_import: {e}", file=sys.stderr)
        sys.exit(1)
