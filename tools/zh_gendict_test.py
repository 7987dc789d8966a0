#!/usr/bin/env python3
"""Tests of tools/zh_gendict.py: the bytes of small resources worked out by
hand from their layouts, and every kind of bad line refused with exit
status 1 and its file and line named."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
GEN = os.path.join(HERE, "zh_gendict.py")
SYLLABLES = os.path.join(TOP, "source/vqttsfront/tts/engine/kt-ce/kocefront_chssymbol.cpp")

GOOD = {
    "chars.txt": "银 100 yin2\n行 50 xing2 hang2\n单 10 dan1 shan4\n重 5 zhong4\n庆 5 qing4\n",
    "words.txt": "银行 1000 yin2 hang2\n",
    "surnames.txt": "# the surname label\n单 x 210\n",
    "lexicon.txt": "重庆 chong2 qing4 | zhong4 qing4\n",
    "namemodel.txt": "start: q>s\ns: x>g\ng: d>n2\nn2 = 100 20 1 2\n",
}


def run(files):
    with tempfile.TemporaryDirectory() as d:
        for name, text in {**GOOD, **files}.items():
            with open(os.path.join(d, name), "w", encoding="utf-8") as f:
                f.write(text)
        out = os.path.join(d, "out")
        p = subprocess.run([sys.executable, GEN, d, SYLLABLES, out], capture_output=True, text=True)
        data = {}
        if p.returncode == 0:
            for n in ("MandarinDictionary.bin", "WordLexicon.bin", "NameModel.bin"):
                with open(os.path.join(out, n), "rb") as f:
                    data[n] = f.read()
        return p, data


class Good(unittest.TestCase):
    def test_bytes(self):
        p, data = run({})
        self.assertEqual(p.returncode, 0, p.stderr)
        # Name model: version 1, one start arc; q -> @8 (1 arc), x -> @12
        # (1 arc), d -> @16 final (0 arcs); final: threshold 100, type 20,
        # first word 1, 2 words.
        self.assertEqual(data["NameModel.bin"].hex(" "),
                         "01 00 01 00 71 01 08 00 78 01 0c 00 64 80 10 00 64 00 14 21")
        # Word lexicon: offsets 20, 45, 55, 57, 61; spellings chong 0,
        # qing 1, zhong 2 (first use); one group of one entry; 重 = D6 D8;
        # its root at 0: no characters, child @10, no word; @10: 庆, two
        # readings: word end + characters 0 and 1 (chong2 qing4), then
        # characters 0 and 1 (zhong4 qing4).
        lex = ("14 00 00 00 2d 00 00 00 37 00 00 00 39 00 00 00 3d 00 00 00 "
               "03 00 00 00 63 68 6f 6e 67 00 01 00 71 69 6e 67 00 02 00 7a 68 6f 6e 67 00 "
               "01 00 00 00 00 00 01 00 00 00 d6 d8 00 00 00 00 "
               "00 0a 00 00 00 ff ff ff ff 00 "
               "81 c7 ec ff ff ff ff ff ff ff ff 01 "
               "07 00 00 32 00 01 00 34 00 06 02 00 34 00 01 00 34 00")
        self.assertEqual(data["WordLexicon.bin"].hex(" "), lex)
        d = data["MandarinDictionary.bin"]
        # Records in character order: 单 (U+5355) first at 27,080. Its cost:
        # 20 x (17.9 - ln 11) - 142 = 168.04 -> 0xA8; header A8 | 2 readings
        # << 12; list word: label 1, no lists; the value 210 halved with bit
        # 15; dan1 (58 x 16 + 1), shan4 (292 x 16 + 4).
        self.assertEqual(d[27080:27090].hex(" "), "a8 20 01 00 69 80 a1 03 44 12")
        # 单 B5A5 sits at 8 + 4 x ((0xA5 - 0xA1) x 72 + 5) = 1,180.
        self.assertEqual(int.from_bytes(d[1180:1184], "little"), 27080)
        # 重 (one reading, no words): bit 31 and zhong4 (394 x 16 + 4) at
        # 8 + 4 x ((0xD8 - 0xA1) x 72 + (0xD6 - 0xB0)) = 8 + 4 x 3,998 = 16,000.
        self.assertEqual(int.from_bytes(d[16000:16004], "little"), 0x80000000 | (394 * 16 + 4))


class Bad(unittest.TestCase):
    CASES = [
        ("chars.txt", "银 x yin2\n", "chars.txt:1"),
        ("chars.txt", "银 1 a1 a2 a3 a4 o1 o2 o3 o4\n", "chars.txt:1"),
        ("chars.txt", "银 1 yinn2\n", "chars.txt:1"),
        ("chars.txt", "银 1 yin0\n", "chars.txt:1"),
        ("chars.txt", "银 1 yin2\na 1 a1\n", "chars.txt:2"),
        ("chars.txt", "银 1 yin2 yin2\n", "chars.txt:1"),
        ("words.txt", "# header\n银行 5 yin2 xang2\n", "words.txt:2"),
        ("words.txt", "银行 5 yin2\n", "words.txt:1"),
        ("words.txt", "银行行行行 5 yin2 hang2 hang2 hang2 hang2\n", "words.txt:1"),
        ("surnames.txt", "单 x 211\n", "surnames.txt:1"),
        ("surnames.txt", "单 xy 210\n", "surnames.txt:1"),
        ("lexicon.txt", "重庆 chong2\n", "lexicon.txt:1"),
        ("lexicon.txt", "重庆 chong2 qqq4\n", "lexicon.txt:1"),
        ("namemodel.txt", "start: q>s\ns: x>g\ng: d>n2\nn2 = 100 20 0 2\n", "namemodel.txt:4"),
        ("namemodel.txt", "start: q>s\ns: x>g\ng: d>n2\nn2 = 100 20 1 1\n", "namemodel.txt:4"),
        ("namemodel.txt", "start: q>s\ns: x>nowhere\n", "namemodel.txt:2"),
    ]

    def test_bad_lines(self):
        for name, text, where in self.CASES:
            with self.subTest(name=name, text=text):
                p, _ = run({name: text})
                self.assertEqual(p.returncode, 1)
                self.assertIn(where, p.stderr)


if __name__ == "__main__":
    unittest.main()
