#!/usr/bin/env python3
"""Synthetic words for trying esrtrain and esrrec without recorded speech.

Four units stand in for sounds: the tones "lo" (420 Hz), "mid" (900 Hz)
and "hi" (1700 Hz), each with its second harmonic, and the noise "hiss". A
word is a sequence of units; an utterance is one or more words between
leading and trailing silence. Each rendition (a seed) varies the pitch,
level, unit durations and background noise. Output: 8 kHz mono 16-bit PCM
WAV files. Deterministic: a seed gives the same bytes everywhere.

  synthwav.py --words WORDS.tsv --seeds A-B -o DIR
      renditions A..B of every word of WORDS.tsv ("TEXT<TAB>unit unit ...")
      as DIR/<TEXT>_<seed>.wav, and DIR/train.tsv listing them for esrtrain
  synthwav.py --say "lo mid hi" [--say "hiss lo"] --seed N -o FILE.wav
      one utterance of the words given, spoken one after the other
"""
import argparse
import math
import os
import random
import struct
import sys

RATE = 8000
UNITS = {"lo": 420.0, "mid": 900.0, "hi": 1700.0, "hiss": None}


def gauss(r):
    u1 = max(r.random(), 1e-12)
    return math.sqrt(-2.0 * math.log(u1)) * math.cos(2.0 * math.pi * r.random())


def render(words, seed):
    r = random.Random(seed)
    pitch = r.uniform(0.96, 1.04)
    level = r.uniform(4500.0, 9000.0)
    noise = r.uniform(15.0, 60.0)
    x = [0.0] * int(r.uniform(0.5, 0.7) * RATE)
    ramp = int(0.010 * RATE)
    for word in words:
        for name in word:
            if name not in UNITS:
                raise ValueError("no unit %r (units: %s)" % (name, ", ".join(UNITS)))
            n = int(r.uniform(0.160, 0.240) * RATE)
            amp = level * r.uniform(0.85, 1.15)
            phase = r.uniform(0.0, 2.0 * math.pi)
            hz = UNITS[name]
            for i in range(n):
                env = min(1.0, (i + 1.0) / ramp, (n - i) / ramp)
                if hz is None:
                    s = 0.6 * gauss(r)
                else:
                    t = i / RATE
                    s = 0.8 * math.sin(2 * math.pi * hz * pitch * t + phase) + \
                        0.3 * math.sin(4 * math.pi * hz * pitch * t + 2 * phase)
                x.append(amp * env * s)
    x.extend([0.0] * int(r.uniform(0.8, 1.0) * RATE))
    return [max(-32768, min(32767, round(v + noise * gauss(r)))) for v in x]


def write_wav(path, samples):
    data = struct.pack("<%dh" % len(samples), *samples)
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE * 2, 2, 16)
    header += b"data" + struct.pack("<I", len(data))
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(header + data)
    os.replace(tmp, path)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--words")
    p.add_argument("--seeds")
    p.add_argument("--say", action="append")
    p.add_argument("--seed", type=int)
    p.add_argument("-o", required=True)
    a = p.parse_args()
    try:
        if a.words:
            lo, _, hi = (a.seeds or "").partition("-")
            if not lo.isdigit() or not hi.isdigit() or int(lo) > int(hi):
                raise ValueError("--seeds is A-B, e.g. 1-5")
            os.makedirs(a.o, exist_ok=True)
            lines = []
            with open(a.words, encoding="utf-8") as f:
                for num, line in enumerate(f, 1):
                    line = line.rstrip("\r\n")
                    if not line:
                        continue
                    text, tab, units = line.partition("\t")
                    if not tab or not units.split():
                        raise ValueError("%s:%d: expected TEXT<TAB>unit unit ..." % (a.words, num))
                    for seed in range(int(lo), int(hi) + 1):
                        name = "%s_%d.wav" % (text, seed)
                        write_wav(os.path.join(a.o, name), render([units.split()], seed))
                        lines.append("%s\t%s\n" % (name, units))
            with open(os.path.join(a.o, "train.tsv"), "w", encoding="utf-8") as f:
                f.writelines(lines)
        elif a.say and a.seed is not None:
            write_wav(a.o, render([s.split() for s in a.say], a.seed))
        else:
            raise ValueError("give --words and --seeds, or --say and --seed")
    except (OSError, ValueError) as e:
        print("synthwav.py: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
