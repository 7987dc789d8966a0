"""Reads LOG/~CmdByPhone.log of a resforge build: the phone names the text
front end gave each command."""

import os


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
