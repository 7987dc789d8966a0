#!/bin/sh
# Runs ttsprobe over small texts that show the code pages' edge cases and
# compares its lines with the expected ones. Usage: probe_test.sh TTSPROBE
set -eu
probe="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
check() {  # check CODEPAGE BYTES EXPECTED-LINES
    printf "$2" > "$dir/t"
    got=$("$probe" runs --cp "$1" "$dir/t" | sed 1d | tr '\n' '|')
    if [ "$got" != "$3" ]; then
        echo "code page $1, bytes $2: got '$got', expected '$3'"
        fail=1
    fi
}
# Runs of one class; symbols one per call.
check 1200 'a\000b\000c\0001\0002\0003\000' '5 616263|3 313233|end at 12|'
check 1200 '\014\377\002\060' '2 A3AC|2 A1A3|end at 4|'
# A wrong-way byte-order mark switches to big-endian.
check 1200 '\376\377\000a' '5 61|end at 4|'
# A GBK lead the next byte cannot follow drops only the lead.
check 936 '\264\012A' '2 DC87|5 41|end at 3|'
# A UTF-8 start byte 110xxxxx expects one continuation; codes above U+FFFF find nothing.
check 65001 '\303\246' '5 E6|end at 2|'
check 65001 '\360\237\230\200A' '5 41|end at 5|'
# Plain phonetic input: an unmapped byte ends the run and is lost.
check 23456 'ab4 c' '8 6162CF|8 63|end at 5|'
# Big5 traditional characters read as simplified hanzi.
check 950 '\245\264\266}' '6 B4F2BFAA|end at 4|'
if "$probe" runs --cp 5 "$dir/t" >/dev/null 2>&1; then
    echo "code page 5 was accepted"
    fail=1
fi
exit $fail
