#!/bin/sh
# engen dict writes its two files whole or not at all: a failed write leaves
# nothing beside the target and names the file and the system's reason, and
# a file of the user's that shares a name with a temporary file is left
# alone. Usage: output_test.sh ENGEN DATA
set -eu
engen="$1"
data="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0

# What a run into an empty folder writes.
mkdir "$dir/ref"
"$engen" dict "$data" "$dir/ref/dict.bin" "$dir/ref/exc.bin" >/dev/null

# check NAME SETUP DICTIONARY RC STDERR LISTING [KEPT]: in a fresh folder
# (w), runs SETUP, then engen dict into DICTIONARY and w/exc.bin; expects
# the exit code RC, the error text STDERR (empty on success), the folder's
# entries LISTING after the run (sorted, '|'-separated) and, when KEPT is
# given, w/dict.bin.tmp still holding KEPT.
check() {
    w="$dir/$1"
    mkdir "$w"
    (cd "$w" && eval "$2")
    set +e
    "$engen" dict "$data" "$w/$3" "$w/exc.bin" >/dev/null 2>"$dir/err"
    rc=$?
    set -e
    err=$(sed "s|$w/||g" "$dir/err")
    listing=$(ls -A "$w" | tr '\n' '|')
    if [ "$rc" != "$4" ] || [ "$err" != "$5" ] || [ "$listing" != "$6" ]; then
        echo "$1: exit $rc, stderr '$err', left '$listing'; expected exit $4, stderr '$5', left '$6'"
        fail=1
    fi
    if [ $# -ge 7 ]; then
        kept=$(cat "$w/dict.bin.tmp" 2>/dev/null || echo "(gone)")
        if [ "$kept" != "$7" ]; then
            echo "$1: dict.bin.tmp now holds '$kept', expected '$7'"
            fail=1
        fi
    fi
    if [ "$4" = 0 ]; then
        for f in dict.bin exc.bin; do
            cmp -s "$dir/ref/$f" "$w/$f" || { echo "$1: $f differs from a run into an empty folder"; fail=1; }
        done
    fi
}

check target-is-a-folder 'mkdir dict.bin' dict.bin 1 'engen: Cannot create "dict.bin": Is a directory' 'dict.bin|'
check folder-missing ':' no/dict.bin 1 'engen: Cannot create "no/dict.bin": No such file or directory' ''
check users-tmp-file 'echo mine > dict.bin.tmp' dict.bin 0 '' 'dict.bin|dict.bin.tmp|exc.bin|' mine
check old-files-replaced 'echo old > dict.bin; echo old > exc.bin' dict.bin 0 '' 'dict.bin|exc.bin|'
exit $fail
