#!/bin/sh
# Runs "ttsprobe words" over English words and compares each word's reading
# path and phones over the built-in image with ones written by hand from the
# CMU dictionary through data/en/phones.txt; words read by letter-to-sound
# are checked for their path and for having phones.
# Usage: words_test.sh TTSPROBE
set -eu
probe="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
check() {  # check WORD EXPECTED-LINES ("word path: phones|" per record)
    printf '%s\n' "$1" > "$dir/t"
    got=$("$probe" words "$dir/t" | sed 1d | tr '\n' '|')
    if [ "$got" != "$2" ]; then
        echo "'$1': got '$got', expected '$2'"
        fail=1
    fi
}
check_lts() {  # check_lts WORD RECORDS: each record read by letter-to-sound, with phones
    printf '%s\n' "$1" > "$dir/t"
    got=$("$probe" words "$dir/t" | sed 1d)
    n=$(printf '%s\n' "$got" | grep -c "^$1 letter-to-sound: [a-z]" || true)
    if [ "$n" != "$2" ] || [ "$(printf '%s\n' "$got" | wc -l)" != "$2" ]; then
        echo "'$1': got '$got', expected $2 letter-to-sound records"
        fail=1
    fi
}
# HH AH0 L OW1
check hello 'hello dictionary: hh ax l ow|'
# The exception list's pronunciations in CMU's order (DH AH0, DH AH1, DH IY0);
# the dictionary's own is the first of them, and a record holds it once.
check the 'the exception: dh ax | dh ah | dh ih|'
# Not stored: un (AH1 N) + mute (M Y UW1 T) + s, which is s after a t.
check unmutes 'unmutes affixes: ah n m y uw t s|'
# Not stored: audio (AA1 D IY0 OW2) + book (B UH1 K).
check audiobook 'audiobook split: oo d ih ow b uh k|'
# A two-letter word CMU says as its letters is stored (T IY1 V IY1).
check tv 'tv dictionary: t iy v iy|'
# Two capitals not listed as a word in capitals name their letters.
check TV 'TV spelling: t iy v iy|'
# Capitals are spelt by the letters' names (T IY1, V IY1, EH1 K S).
check TVX 'TVX spelling: t iy v iy eh k s|'
# No vowel: spelt (EH1 K S, W AY1).
check xy 'xy spelling: eh k s w ay|'
check_lts zorblax 1
# 40 letters: a chunk of 31, then the 9 left.
check_lts abcdefghijklmnopqrstuvwxyzabcdefghijklmn 2
# Words are cut at anything but letters.
printf 'hello, TV.\n' > "$dir/t"
got=$("$probe" words "$dir/t" | sed 1d | tr '\n' '|')
[ "$got" = 'hello dictionary: hh ax l ow|TV spelling: t iy v iy|' ] || { echo "'hello, TV.': got '$got'"; fail=1; }
if "$probe" words "$dir/missing" >/dev/null 2>&1; then
    echo "a missing file was accepted"
    fail=1
fi
exit $fail
