#!/usr/bin/env python3
"""examples/plain built by resforge without a dictionary: the text front end
reads the plain Chinese command words, and each command's phone list in
LOG/~CmdByPhone.log must be the one written here by hand from its pinyin.

    plain_build_test.py RESFORGE SOURCE_DIR
"""

import os
import shutil
import sys
import tempfile

from cmdbyphone import build_sample, phone_lists

# Initial and final of every syllable ("-" for no initial), from the pinyin.
EXPECTED = {
    "打开银行": "d a k ai - in h ang",           # da3 kai1 yin2 hang2
    "播放音乐": "b o f ang - in - ve",           # bo1 fang4 yin1 yue4
    "关闭空调": "g uan b i k ong t iao",         # guan1 bi4 kong1 tiao2
    "调高音量": "t iao g ao - in l iang",        # tiao2 gao1 yin1 liang4
    "重新开始": "ch ong x in k ai sh iii",       # chong2 xin1 kai1 shi3
    "前往重庆": "q ian - uang ch ong q ing",     # qian2 wang3 chong2 qing4
    "长按开关": "ch ang - an k ai g uan",        # chang2 an4 kai1 guan1
    "还原设置": "h uan - van sh e zh iii",       # huan2 yuan2 she4 zhi4
    "下一首": "x ia - i sh ou",                  # xia4 yi1 shou3
    "打开车窗": "d a k ai ch e ch uang",         # da3 kai1 che1 chuang1
    "开车窗": "k ai ch e ch uang",               # kai1 che1 chuang1
}


def names(phones):
    return ["ESR_Phone_Null" if p == "-" else "ESR_CnPhone_" + p for p in phones.split()]


def main():
    resforge, src = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as d:
        out = build_sample(resforge, src, d,
                           lambda w: shutil.copytree(os.path.join(src, "examples/plain"), w))
        if out is None:
            return 1
        got = phone_lists(out)
        bad = 0
        for command, phones in EXPECTED.items():
            if got.get(command) != names(phones):
                print(f"{command}: got {got.get(command)}, want {names(phones)}")
                bad += 1
        print(f"{len(EXPECTED) - bad} passed, {bad} failed")
        return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
