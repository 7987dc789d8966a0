#!/usr/bin/env python3
"""Commands with numbers, units and symbols (the normaliser's readings)
built by resforge without a dictionary: each must give the same phone list
in LOG/~CmdByPhone.log as its twin written in Chinese words.

    twins_build_test.py RESFORGE SOURCE_DIR
"""

import os
import shutil
import sys
import tempfile

from cmdbyphone import build_sample, phone_lists

TWINS = [
    ("音量调到50%", "音量调到百分之五十"),
    ("温度25.5度", "温度二十五点五度"),
    ("拨打13912345678", "拨打幺三九幺二三四五六七八"),
    ("定时7:05", "定时七点零五分"),
    ("跑步5km", "跑步五公里"),
    ("播放第12首", "播放第十二首"),
    ("密码12345", "密码幺二三四五"),
    ("2008年", "二零零八年"),
]


def main():
    resforge, src = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as d:
        def prepare(work):
            os.makedirs(work)
            shutil.copy(os.path.join(src, "examples/plain/kp.txt"), work)
            with open(os.path.join(work, "cmd.txt"), "wb") as f:
                for a, b in TWINS:
                    f.write((a + "\r\n" + b + "\r\n").encode("gbk"))
            with open(os.path.join(work, "config.txt"), "wb") as f:
                f.write(b"-file cmd.txt -ID 0 -fThresh 0 -MinSpeechLenMS 200 -MaxSpeechLenMS 4000 -CCode 1\r\n")

        out = build_sample(resforge, src, d, prepare)
        if out is None:
            return 1
        got = phone_lists(out)
        bad = 0
        for a, b in TWINS:
            if a not in got or got.get(a) != got.get(b):
                print(f"{a}: {got.get(a)}\n{b}: {got.get(b)}")
                bad += 1
        print(f"{len(TWINS) - bad} passed, {bad} failed")
        return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
