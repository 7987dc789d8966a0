#!/usr/bin/env python3
"""examples/plain_en built by resforge without a dictionary: the English
front end reads plain English command words. In LOG/~CmdByPhone.log every
word of the CMU dictionary must give CMU's first pronunciation through our
phone table (data/en/phones.txt), written out here by hand; words outside
the dictionary must get phones of their own between the known words.

    plain_english_build_test.py RESFORGE SOURCE_DIR
"""

import os
import shutil
import sys
import tempfile

from cmdbyphone import build_sample, phone_lists

# Commands of dictionary words only: their whole phone lists.
EXPECTED = {
    # OW1 P AH0 N | DH AH0 | G ER0 AA1 ZH | D AO1 R
    "open the garage door": "ow p ax n  dh ax  g ax oo zh  d ao r",
    # T ER1 N | AA1 N | DH AH0 | K IH1 CH AH0 N | L AY1 T
    "turn on the kitchen light": "t er n  oo n  dh ax  k ih ch ax n  l ay t",
    # P L EY1 | M Y UW1 Z IH0 K
    "play music": "p l ey  m y uw z ih k",
    # N EH1 K S T | S AO1 NG
    "next song": "n eh k s t  s ao ng",
    # V AA1 L Y UW0 M | AH1 P
    "volume up": "v oo l y uw m  ah p",
    # K AO1 L | HH OW1 M
    "call home": "k ao l  hh ow m",
    # K L OW1 Z (the verb's reading, first for a command verb) | DH AH0 | W IH1 N D OW0
    "close the window": "k l ow z  dh ax  w ih n d ow",
    # S T AA1 P | DH AH0 | R EY1 D IY0 OW2
    "stop the radio": "s t oo p  dh ax  r ey d ih ow",
    # ... | TV in capitals, spelt by its letters' names: T IY1 | V IY1
    "turn on the TV": "t er n  oo n  dh ax  t iy  v iy",
    # ... | audiobook, not in the dictionary, as audio + book:
    # AA1 D IY0 OW2 | B UH1 K
    "play the audiobook": "p l ey  dh ax  oo d ih ow  b uh k",
}

# Commands with a word outside the dictionary: the phones of the known words
# before and after it, and the fewest phones its letters must give.
UNKNOWN = {
    "open zorbit": ("ow p ax n", "", 4),
    "navi home": ("", "hh ow m", 3),
    # S T AA1 R T | DH AH0 | blastermatic
    "start the blastermatic": ("s t oo r t  dh ax", "", 9),
}

# The English phone names of data/en/phones.txt.
PHONES = set("b ch d dh f g hh jh k l m n ng p r s sh t th v w y z zh "
             "oo ae ax ah ao aw ay eh er ey ih iy ow oy uh uw".split())


def names(phones):
    return ["ESR_EnPhone_" + p for p in phones.split()]


def check_unknown(command, got, before, after, fewest):
    """An error text, or None when the list fits."""
    if got is None:
        return "no phones"
    head, tail = names(before), names(after)
    for name in got:
        if not name.startswith("ESR_EnPhone_") or name[len("ESR_EnPhone_"):] not in PHONES:
            return f"{name} is not an English phone"
    if got[:len(head)] != head:
        return f"does not start with {head}"
    if tail and got[-len(tail):] != tail:
        return f"does not end with {tail}"
    if len(got) - len(head) - len(tail) < fewest:
        return f"{len(got) - len(head) - len(tail)} phones for the unknown word, want at least {fewest}"
    return None


def main():
    resforge, src = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as d:
        work = os.path.join(d, "work")
        out = build_sample(resforge, src, d,
                           lambda w: shutil.copytree(os.path.join(src, "examples/plain_en"), w))
        if out is None:
            return 1
        got = phone_lists(out, whole_line=True)
        with open(os.path.join(work, "cmd_plain_en.txt"), encoding="ascii") as f:
            commands = [line.strip() for line in f if line.strip()]
        bad = 0
        for command in commands:
            if command in EXPECTED:
                if got.get(command) != names(EXPECTED[command]):
                    print(f"{command}: got {got.get(command)}, want {names(EXPECTED[command])}")
                    bad += 1
            elif command in UNKNOWN:
                error = check_unknown(command, got.get(command), *UNKNOWN[command])
                if error:
                    print(f"{command}: {error}: {got.get(command)}")
                    bad += 1
            else:
                print(f"{command}: no expected phones written for it")
                bad += 1
        print(f"{len(commands) - bad} passed, {bad} failed")
        return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
