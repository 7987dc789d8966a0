"""Builds a sample with resforge over the full generated model, and reads
LOG/~CmdByPhone.log of the build: the phone names the text front end gave
each command."""

import os
import subprocess
import sys


def build_sample(resforge, src, d, prepare):
    """Generates the full model into d/model, lets prepare(work) fill the
    working folder d/work (config.txt, kp.txt and the command files), runs
    resforge there into d/out and checks that it wrote its two outputs.
    Returns the output folder, or None after printing why not."""
    model = os.path.join(d, "model")
    out = os.path.join(d, "out")
    work = os.path.join(d, "work")
    subprocess.run([sys.executable, os.path.join(src, "tools/genmodel.py"), "--full", model], check=True,
                   stdout=subprocess.DEVNULL)
    prepare(work)
    p = subprocess.run([resforge, "-InputDir", model, "-OutputDir", out, "-Configuration", "config.txt",
                        "-KernelParamConfig", "kp.txt"], cwd=work, stdin=subprocess.DEVNULL,
                       capture_output=True)
    if p.returncode != 0:
        print(p.stdout.decode("gbk", "replace"))
        print("resforge exit status", p.returncode)
        return None
    for f in ("vqResource.vrf", "g_pGrmResBuf.c"):
        if not os.path.getsize(os.path.join(out, f)):
            print("no", f)
            return None
    return out


def phone_lists(out_dir, whole_line=False):
    """Maps each command to its list of phone names. The command is its
    first word, or with whole_line its whole text before "[ID=" (for
    commands of several words, such as English ones)."""
    with open(os.path.join(out_dir, "LOG", "~CmdByPhone.log"), "rb") as f:
        text = f.read().decode("utf-16")
    got = {}
    command = None
    for line in text.splitlines():
        if line and not line[0].isspace():
            command = line.split("[ID=")[0].strip() if whole_line else line.split()[0]
        elif "TTSPhoneList:" in line and command is not None:
            got[command] = line.split("TTSPhoneList:")[1].split()
    return got
