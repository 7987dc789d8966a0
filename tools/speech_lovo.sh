#!/bin/sh
# Chooses esrtrain's options for the speech tier on the training voices
# alone; the held-out voices and the other words are never read.
#
#   tools/speech_lovo.sh BUILD [ESRTRAIN OPTION]...
#
# Two cross-checks over the "train" rows of tests/data/speech/manifest.tsv:
#  - leave one voice out: for each training voice, train on the others and
#    recognise that voice's ten words (right when the best result is the
#    word spoken);
#  - leave one word out: for each word, train on the other nine and
#    recognise every training rendition of the word left out (right when
#    rejected), standing in for words outside the vocabulary.
# Recognition is as in the speech test: one EsrRecognize engine hearing the
# files in manifest order, sensitivity 3 (override with SENSITIVITY=N).
# Prints "voices R/N  words rejected R/N" for the options given.
set -eu
[ $# -ge 1 ] || { echo "usage: $0 BUILD [ESRTRAIN OPTION]..." >&2; exit 2; }
build=$(cd "$1" && pwd)
shift
root=$(cd "$(dirname "$0")/.." && pwd)
data="$root/tests/data/speech"
sens=${SENSITIVITY:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

vocab="yes no up down left right on off stop go"
awk -F'\t' -v d="$data" 'NR > 1 && $6 == "train" { print d "/" $1 "\t" $2 "\t" $3 }' "$data/manifest.tsv" >"$work/rows"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<ESRGrammar>\n<scene name="cmds">\n<sentence ID="7">\n<listref ref="words"/>\n</sentence>\n</scene>\n</ESRGrammar>\n' >"$work/cmds.gml"

# best DIR FILE...: prints "FILE<TAB>WORD", WORD empty when no result.
best() {
    dir=$1
    shift
    "$build/tools/esrrec" -d "$dir" -g cmds --gml "$work/cmds.gml" --sensitivity "$sens" "$@" |
        awk '/^[^ ].*: / { if (f != "") print f "\t" w; f = $1; sub(/:$/, "", f); w = "" }
             /^  1\. / { first = 1; next }
             /^  [0-9]+\. / { first = 0 }
             /slot 1/ && first { w = $0; sub(/^[^"]*"/, "", w); sub(/".*$/, "", w) }
             END { if (f != "") print f "\t" w }'
}

opts="$*"
set --
nv=0; rv=0
for voice in $(cut -f3 "$work/rows" | sort -u); do
    d="$work/v$nv"
    awk -F'\t' -v v="$voice" '$3 != v { print $1 "\t" $2 }' "$work/rows" >"$d.list"
    for w in $vocab; do printf '%s\t%s\n' "$w" "$w"; done >"$d.words"
    # shellcheck disable=SC2086
    (set -- $opts; mkdir -p "$d"; "$build/tools/esrtrain" -o "$d" --list "$d.list" --words "$d.words" \
        --lexicon words "$@" >/dev/null 2>"$d.err") || { cat "$d.err" >&2; exit 1; }
    awk -F'\t' -v v="$voice" '$3 == v { print $1 "\t" $2 }' "$work/rows" >"$d.expect"
    # shellcheck disable=SC2046
    best "$d" $(cut -f1 "$d.expect") >"$d.got"
    r=$(paste "$d.expect" "$d.got" | awk -F'\t' '$2 == $4 { n++ } END { print n + 0 }')
    [ -n "${VERBOSE:-}" ] && paste "$d.expect" "$d.got" | awk -F'\t' '$2 != $4 { print "  " $1 ": \"" $4 "\"" }' >&2
    rv=$((rv + r)); nv=$((nv + $(wc -l <"$d.expect")))
done
nw=0; rw=0
for left in $vocab; do
    d="$work/w$left"
    awk -F'\t' -v x="$left" '$2 != x { print $1 "\t" $2 }' "$work/rows" >"$d.list"
    for w in $vocab; do [ "$w" = "$left" ] || printf '%s\t%s\n' "$w" "$w"; done >"$d.words"
    # shellcheck disable=SC2086
    (set -- $opts; mkdir -p "$d"; "$build/tools/esrtrain" -o "$d" --list "$d.list" --words "$d.words" \
        --lexicon words "$@" >/dev/null 2>"$d.err") || { cat "$d.err" >&2; exit 1; }
    # shellcheck disable=SC2046
    best "$d" $(awk -F'\t' -v x="$left" '$2 == x { print $1 }' "$work/rows") >"$d.got"
    rw=$((rw + $(awk -F'\t' '$2 == "" { n++ } END { print n + 0 }' "$d.got")))
    nw=$((nw + $(wc -l <"$d.got")))
done
echo "options: ${opts:-(defaults)}  voices $rv/$nv  words rejected $rw/$nw"
