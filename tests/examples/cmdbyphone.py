"""Reads LOG/~CmdByPhone.log of a resforge build: the phone names the text
front end gave each command."""

import os


def phone_lists(out_dir):
    """Maps each command (its first word) to its list of phone names."""
    with open(os.path.join(out_dir, "LOG", "~CmdByPhone.log"), "rb") as f:
        text = f.read().decode("utf-16")
    got = {}
    command = None
    for line in text.splitlines():
        if line and not line[0].isspace():
            command = line.split()[0]
        elif "TTSPhoneList:" in line and command is not None:
            got[command] = line.split("TTSPhoneList:")[1].split()
    return got
