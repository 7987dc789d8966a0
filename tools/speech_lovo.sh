#!/usr/bin/env bash
# Chooses esrtrain's options for the speech tier on the training voices
# alone; the held-out voices and the other words are never read.
#
#   tools/speech_lovo.sh BUILD [ESRTRAIN OPTION]...
#
# Two cross-checks over the "train" rows of tests/data/speech/manifest.tsv,
# each training set being the clean files and their noisy copies (made by
# speechnoise as the speech test makes them: training rendition i with
# white noise at 30, 20 or 10 dB for i mod 3, seed 2i + 1, and pink noise at
# the next level, seed 2i + 2), each line naming its voice:
#  - leave one voice out: for each training voice (both its speeds), train
#    on the others and recognise that voice's ten words, clean and with
#    white noise at 20 dB (right when the best result is the word spoken);
#  - leave one word out: for each word, train on the other nine and
#    recognise every clean training rendition of the word left out (right
#    when rejected), standing in for words outside the vocabulary.
# WARP="F..." also trains on each clean training rendition played F times as
# fast (speechnoise warp: pitch and formants times F), for each F listed,
# under its own voice's name (so a voice left out takes its warped copies
# with it). Recognition is as in the speech test: esrrec, each file heard by
# a freshly started engine, sensitivity 4 (SENSITIVITY="N..." checks each level
# listed on the same trainings). JOBS (default 3) trainings run at a time.
# Prints, per sensitivity,
#   "voices R/N  at 20 dB R/N  words rejected R/N" for the options given.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 BUILD [ESRTRAIN OPTION]..." >&2; exit 2; }
build=$(cd "$1" && pwd)
shift
root=$(cd "$(dirname "$0")/.." && pwd)
data="$root/tests/data/speech"
export levels=${SENSITIVITY:-4}
warps=${WARP:-}
jobs=${JOBS:-3}
export work
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for p in esrtrain esrrec speechnoise; do
    [ -x "$build/tools/$p" ] || { echo "no $build/tools/$p: build first" >&2; exit 2; }
done
export build opts="$*"

vocab="yes no up down left right on off stop go"
export vocab
# rows: path, word, voice (clean files, then their noisy copies).
mkdir -p "$work/noisy"
awk -F'\t' 'NR > 1 && $6 == "train" { print $1 "\t" $2 "\t" $3 }' "$data/manifest.tsv" >"$work/train.src"
i=0
while IFS=$'\t' read -r f w v; do
    printf '%s\t%s\t%s\n' "$data/$f" "$w" "$v"
    for k in white pink; do
        if [ $k = white ]; then snr=$(( (i % 3) == 0 ? 30 : (i % 3) == 1 ? 20 : 10 )); seed=$((2 * i + 1))
        else snr=$(( ((i + 1) % 3) == 0 ? 30 : ((i + 1) % 3) == 1 ? 20 : 10 )); seed=$((2 * i + 2)); fi
        "$build/tools/speechnoise" $k $snr $seed "$data/$f" "$work/noisy/${k}_$f"
        printf '%s\t%s\t%s\n' "$work/noisy/${k}_$f" "$w" "$v"
    done
    for x in $warps; do
        "$build/tools/speechnoise" warp "$x" "$data/$f" "$work/noisy/warp${x}_$f"
        printf '%s\t%s\t%s\n' "$work/noisy/warp${x}_$f" "$w" "$v"
    done
    i=$((i + 1))
done <"$work/train.src" >"$work/rows"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<ESRGrammar>\n<scene name="cmds">\n<sentence ID="7">\n<listref ref="words"/>\n</sentence>\n</scene>\n</ESRGrammar>\n' >"$work/cmds.gml"

# best DIR LEVEL FILE...: prints "FILE<TAB>WORD", WORD empty when no result.
best() {
    local dir=$1 sens=$2
    shift 2
    "$build/tools/esrrec" -d "$dir" -g cmds --gml "$work/cmds.gml" --sensitivity "$sens" "$@" |
        awk '/^[^ ].*: / { if (f != "") print f "\t" w; f = $1; sub(/:$/, "", f); w = "" }
             /^  1\. / { first = 1; next }
             /^  [0-9]+\. / { first = 0 }
             /slot 1/ && first { w = $0; sub(/^[^"]*"/, "", w); sub(/".*$/, "", w) }
             END { if (f != "") print f "\t" w }'
}
# train DIR: esrtrain over DIR.list and DIR.words.
train() {
    local d=$1
    mkdir -p "$d"
    # shellcheck disable=SC2086
    "$build/tools/esrtrain" -o "$d" --list "$d.list" --words "$d.words" --lexicon words $opts >/dev/null 2>"$d.err" ||
        { cat "$d.err" >&2; return 1; }
}
# voice V: leave voice V out; prints "level right noisy_right n" per level.
voice() {
    local v=$1 d="$work/v_$1"
    awk -F'\t' -v v="$v" '$3 != v' "$work/rows" >"$d.list"
    for w in $vocab; do printf '%s\t%s\n' "$w" "$w"; done >"$d.words"
    train "$d"
    awk -F'\t' -v v="$v" -v data="$data/" '$3 == v && index($1, data) == 1 { print $1 "\t" $2 }' "$work/rows" >"$d.expect"
    mkdir -p "$d.n20"
    local j=0
    while IFS=$'\t' read -r f _; do
        "$build/tools/speechnoise" white 20 $((100001 + j)) "$f" "$d.n20/$(basename "$f")"
        j=$((j + 1))
    done <"$d.expect"
    local s r r20
    for s in $levels; do
        # shellcheck disable=SC2046
        best "$d" "$s" $(cut -f1 "$d.expect") >"$d.got"
        # shellcheck disable=SC2046
        best "$d" "$s" $(cut -f1 "$d.expect" | while read -r f; do echo "$d.n20/$(basename "$f")"; done) >"$d.got20"
        r=$(paste "$d.expect" "$d.got" | awk -F'\t' '$2 == $4 { n++ } END { print n + 0 }')
        r20=$(paste "$d.expect" "$d.got20" | awk -F'\t' '$2 == $4 { n++ } END { print n + 0 }')
        echo "$s $r $r20 $(wc -l <"$d.expect")"
    done
}
# word W: leave word W out; prints "level rejected n" per level.
word() {
    local left=$1 d="$work/w_$1"
    awk -F'\t' -v x="$left" '$2 != x' "$work/rows" >"$d.list"
    for w in $vocab; do [ "$w" = "$left" ] || printf '%s\t%s\n' "$w" "$w"; done >"$d.words"
    train "$d"
    local s
    for s in $levels; do
        # shellcheck disable=SC2046
        best "$d" "$s" $(awk -F'\t' -v x="$left" -v data="$data/" '$2 == x && index($1, data) == 1 { print $1 }' "$work/rows") >"$d.got"
        echo "$s $(awk -F'\t' '$2 == "" { n++ } END { print n + 0 }' "$d.got") $(wc -l <"$d.got")"
    done
}
export -f best train voice word
export data

cut -f3 "$work/rows" | sort -u | xargs -P "$jobs" -I{} bash -c 'voice "$1" >"$work/r_v_$1"' _ {}
printf '%s\n' $vocab | xargs -P "$jobs" -I{} bash -c 'word "$1" >"$work/r_w_$1"' _ {}
for s in $levels; do
    cat "$work"/r_v_* | awk -v s="$s" -v o="${opts:-(defaults)}${warps:+ warp $warps}" '$1 == s { r += $2; r20 += $3; n += $4 }
        END { printf "options: %s  sensitivity %s  voices %d/%d  at 20 dB %d/%d", o, s, r, n, r20, n }'
    cat "$work"/r_w_* | awk -v s="$s" '$1 == s { r += $2; n += $3 } END { printf "  words rejected %d/%d\n", r, n }'
done
