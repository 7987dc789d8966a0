#!/bin/sh
# The esrrec example of the README, end to end: the committed WAV files are
# the renditions tools/synthwav.py makes from the seeds the README names;
# esrtrain trains on renditions 1 to 3 of each word; esrrec then hears the
# words each file says (as the generator was told to say them) and rejects
# the unit order no word has, in every driving mode.
#   esrrec_demo_test.sh ESRTRAIN ESRREC SOURCE_DIR
set -eu
esrtrain=$1 esrrec=$2 src=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/esrdemo.XXXXXX")
trap 'rm -rf "$work"' EXIT
ex="$src/examples/esrrec"
fail() { echo "esrrec_demo_test: $*" >&2; exit 1; }

# One python start for all of it (a start costs more than the rendering):
# the committed files again, then the training set, as the README's
# synthwav.py commands make them.
python3 - "$src/tools" "$work" "$ex/words.tsv" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import synthwav
work = sys.argv[2]
for name, words, seed in (("lmh", ["lo mid hi"], 9001), ("ml_sh", ["mid lo", "hiss hi"], 9002),
                          ("other", ["hi hiss mid"], 9003)):
    synthwav.write_wav("%s/%s.wav" % (work, name), synthwav.render([w.split() for w in words], seed))
sys.argv = ["synthwav.py", "--words", sys.argv[3], "--seeds", "1-3", "-o", work + "/train"]
sys.exit(synthwav.main())
PY
for f in lmh ml_sh other; do cmp -s "$work/$f.wav" "$ex/$f.wav" || fail "$f.wav is not what synthwav.py makes"; done
mkdir "$work/model"
"$esrtrain" -o "$work/model" --list "$work/train/train.tsv" --words "$ex/words.tsv" --lexicon cmds >/dev/null
"$esrrec" -d "$work/model" -g demo --gml "$ex/demo.gml" "$ex/lmh.wav" "$ex/ml_sh.wav" "$ex/other.wav" >"$work/out" ||
  fail "esrrec failed: $(cat "$work/out")"
# The first hypothesis of each file: its syntax ID and slots.
first() { awk -v f="$ex/$1.wav: " 'index($0, f) == 1 { on = 1; print; next } on && /^  2\./ { exit }
                                   on && /^[^ ]/ { exit } on { sub(/confidence [0-9]+/, "confidence C"); print }' "$work/out"; }
expect() { [ "$(first "$1")" = "$2" ] || fail "$1: expected
$2
got
$(first "$1")"; }
expect lmh "$ex/lmh.wav: 1 result
  1. syntax 10, confidence C
     slot 1 (lexicon): 3 \"LMH\""
[ "$(first ml_sh | sed -n 2,4p)" = '  1. syntax 20, confidence C
     slot 1 (lexicon): 4 "ML"
     slot 2 (lexicon): 5 "SH"' ] || fail "ml_sh: $(first ml_sh)"
grep -qx "$ex/other.wav: no result (rejected: no sentence of the grammar matched well enough)" "$work/out" ||
  fail "other.wav was not rejected: $(cat "$work/out")"
for mode in service step append; do
  "$esrrec" -d "$work/model" -g demo --mode $mode "$ex/lmh.wav" "$ex/ml_sh.wav" "$ex/other.wav" >"$work/out.$mode" ||
    fail "esrrec --mode $mode failed"
  cmp -s "$work/out" "$work/out.$mode" || fail "--mode $mode printed other results: $(cat "$work/out.$mode")"
done
echo "esrrec_demo_test: ok"
