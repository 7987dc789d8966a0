#!/usr/bin/env python3
"""Tests of the list cut of tools/zh_import.py: which words a list of the
dictionary keeps when it would pass its 4,095 16-bit words."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zh_import  # noqa: E402

# 行 reads xing2 first; the fillers are characters of one reading each.
READINGS = {"行": ["xing2", "hang2", "xing4"], "人": ["ren2"], "业": ["ye4"], "驶": ["shi3"]}
FILLERS = [chr(0x4E00 + i) for i in range(3000)]  # 一 onwards: stand-ins of one reading
for c in FILLERS:
    READINGS.setdefault(c, ["a1"])


def cut(entries):
    """entries: [(word, frequency, reading)] of one list; the kept words."""
    words = {w: (f, r) for w, f, r in entries}
    counts = {}

    def bump(k, n=1):
        counts[k] = counts.get(k, 0) + n

    kept = zh_import.cut_lists({("行", 2): [w for w, _, _ in entries]}, words, READINGS, bump)
    return kept, words


def fillers(n, freq):
    """n words 行X read with the first readings, each of two 16-bit words."""
    return [("行" + c, freq, ["xing2", "a1"]) for c in FILLERS[:n]]


class CutLists(unittest.TestCase):
    def test_cases(self):
        # (name, entries, words that must be kept, words that must be dropped)
        cases = [
            ("a list within its length keeps every word",
             fillers(100, 5) + [("行业", 1, ["hang2", "ye4"])], ["行业", "行" + FILLERS[99]], []),
            ("an over-long list keeps a rare word that reads 行 hang2 before frequent ones",
             fillers(2100, 5) + [("行业", 1, ["hang2", "ye4"])], ["行业", "行" + FILLERS[0]], ["行" + FILLERS[2099]]),
            ("a tone alone is no other syllable: a rare word reading xing4 is cut like the rest",
             fillers(2100, 5) + [("行驶", 1, ["xing4", "shi3"])], ["行" + FILLERS[0]], ["行驶"]),
            ("among words of the first readings the frequent stay",
             fillers(2100, 5) + [("行人", 9, ["xing2", "ren2"])], ["行人"], []),
        ]
        for name, entries, keep, drop in cases:
            with self.subTest(name):
                kept, words = cut(entries)
                for w in keep:
                    self.assertIn(w, kept)
                for w in drop:
                    self.assertNotIn(w, kept)
                used = sum(zh_import.entry_words(w, words[w][1], READINGS) for w in kept)
                self.assertLessEqual(used, zh_import.MAX_LIST_WORDS)
                if sum(zh_import.entry_words(w, words[w][1], READINGS) for w in words) > zh_import.MAX_LIST_WORDS:
                    self.assertGreater(used, zh_import.MAX_LIST_WORDS - 3)  # filled up, not cut early

    def test_entry_words(self):
        # header + one word per character after the first, + 1 for a selection
        cases = [("行人", ["xing2", "ren2"], 2), ("行业", ["hang2", "ye4"], 3), ("行驶", ["xing4", "shi3"], 3)]
        for w, r, n in cases:
            with self.subTest(w):
                self.assertEqual(zh_import.entry_words(w, r, READINGS), n)


if __name__ == "__main__":
    unittest.main()
