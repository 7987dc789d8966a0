#!/usr/bin/env bash
# Decodes the held-out spoken words of tests/data/speech (the held-out
# voices' ten vocabulary words, clean and with white noise at 20 dB, and
# five other words) with esrrec and with pocketsphinx (Debian pocketsphinx
# 0.8, its en-us model), the two in turn on one core, at 10, 100 and 1,000
# alternatives:
#   ours    esrtrain's models of the training voices, trained as the speech
#           test trains them (the clean files and their noisy copies, each
#           line naming its voice); each word is three units (its first,
#           middle and last states), so the lexicon "words" holds the ten
#           words plus distractors made of 2 to 4 units drawn from all
#           thirty (state sequences the models know that are none of the
#           words); a grammar "cmds" of one slot referring to it; each file
#           heard by a freshly started engine (esrrec);
#   theirs  the same files resampled to 16 kHz without dither (so its
#           figures repeat), a JSGF list of the ten words plus dictionary
#           words spread evenly over the en-us dictionary
#           (pocketsphinx_batch over a control file).
# The noisy copies are made by speechnoise with the speech test's seeds.
# Each process decodes the whole set REPEAT times over (model loading
# included); prints the median real-time factor of each (wall time over
# audio time) over RUNS runs, their ratio, the words right clean and at
# 20 dB, the other words rejected, and the model sizes.
# Not part of the tests.
# Usage: bench/esrrec_vs_pocketsphinx.sh BUILD_DIR [RUNS] [REPEAT]
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [RUNS] [REPEAT]" >&2; exit 2; }
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
runs="${2:-3}"
repeat="${3:-5}"
speech="$here/../tests/data/speech"
esrtrain="$build/tools/esrtrain"
esrrec="$build/tools/esrrec"
speechnoise="$build/tools/speechnoise"
for p in "$esrtrain" "$esrrec" "$speechnoise"; do
  [ -x "$p" ] || { echo "no $p: build first" >&2; exit 2; }
done
"$here/../tools/deps.sh" pocketsphinx pocketsphinx-en-us sox >/dev/null
psmodel=/usr/share/pocketsphinx/model/en-us
[ -d "$psmodel/en-us" ] || { echo "no pocketsphinx model in $psmodel" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# ---- The set: the held-out voices' files (vocabulary words clean and at
# 20 dB, other words clean), their words; the audio time.
vocab="yes no up down left right on off stop go"
# As the speech-tier test: 12 states a word (here three units of 4), five
# Gaussians a state, sensitivity 4.
states_per_part=4
sensitivity=4
mkdir -p "$work/set"
awk -F'\t' 'NR > 1 && $6 == "test" {print $1 "\t" $2}' "$speech/manifest.tsv" >"$work/test.src"
j=0
while IFS=$'\t' read -r f w; do
  ln -s "$speech/$f" "$work/set/$f"
  "$speechnoise" white 20 $((100001 + j)) "$speech/$f" "$work/set/n20_$f"
  printf '%s\t%s\ttest\n' "$f" "$w"
  printf 'n20_%s\t%s\tn20\n' "$f" "$w"
  j=$((j + 1))
done <"$work/test.src" >"$work/set.tsv"
awk -F'\t' 'NR > 1 && $6 == "oov" {print $1 "\t" $2 "\toov"}' "$speech/manifest.tsv" >>"$work/set.tsv"
while IFS=$'\t' read -r f _ k; do [ "$k" = oov ] && ln -s "$speech/$f" "$work/set/$f"; done <"$work/set.tsv"
nfiles=$(wc -l <"$work/set.tsv")
audio_s=$(cut -f1 "$work/set.tsv" | while read -r f; do soxi -s "$work/set/$f"; done |
  awk -v r="$repeat" '{n += $1} END {printf "%.3f", n / 8000 * r}')
echo "set: $nfiles files ($(grep -c $'\ttest$' "$work/set.tsv") vocabulary clean, $(grep -c $'\tn20$' "$work/set.tsv") at 20 dB, $(grep -c $'\toov$' "$work/set.tsv") other), decoded $repeat times: $audio_s s of audio"

# ---- Ours: training list (clean files, their noisy copies as the speech
# test makes them, each naming its voice) and three-part words.
mkdir -p "$work/audio"
i=0
awk -F'\t' 'NR > 1 && $6 == "train" {print $1 "\t" $2 "\t" $3}' "$speech/manifest.tsv" |
while IFS=$'\t' read -r f w v; do
  ln -s "$speech/$f" "$work/audio/$f"
  units="${w}_1 ${w}_2 ${w}_3"
  printf 'audio/%s\t%s\t%s\n' "$f" "$units" "$v"
  snrs=(30 20 10)
  "$speechnoise" white "${snrs[$((i % 3))]}" $((2 * i + 1)) "$speech/$f" "$work/audio/white_$f"
  "$speechnoise" pink "${snrs[$(((i + 1) % 3))]}" $((2 * i + 2)) "$speech/$f" "$work/audio/pink_$f"
  printf 'audio/white_%s\t%s\t%s\naudio/pink_%s\t%s\t%s\n' "$f" "$units" "$v" "$f" "$units" "$v"
  i=$((i + 1))
done >"$work/train.tsv"
state_opts=()
for w in $vocab; do
  for k in 1 2 3; do state_opts+=(--states "${w}_$k=$states_per_part"); done
done
real_words() { for w in $vocab; do printf '%s\t%s_1 %s_2 %s_3\n' "$w" "$w" "$w" "$w"; done; }
# distractors N: N lines "dNNNN<TAB>units", 2 to 4 units from the thirty, none a word.
distractors() {
  awk -v n="$1" -v vocab="$vocab" 'BEGIN {
    srand(23); m = split(vocab, v, " ")
    for (i = 1; i <= m; ++i) for (k = 1; k <= 3; ++k) u[++nu] = v[i] "_" k
    for (i = 1; i <= m; ++i) word[v[i] "_1 " v[i] "_2 " v[i] "_3"] = 1
    while (made < n) {
      len = 2 + int(rand() * 3); s = ""
      for (j = 0; j < len; ++j) s = s (j ? " " : "") u[1 + int(rand() * nu)]
      if (s in word || s in seen) continue
      seen[s] = 1; printf "d%04d\t%s\n", ++made, s
    }
  }'
}
cat >"$work/cmds.gml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<ESRGrammar>
<scene name="cmds">
<sentence ID="1">
<listref ref="words"/>
</sentence>
</scene>
</ESRGrammar>
EOF

# ---- Theirs: 16 kHz copies, dictionary words.
mkdir -p "$work/ps"
cut -f1 "$work/set.tsv" | while read -r f; do sox -R "$work/set/$f" -r 16000 -D "$work/ps/$f"; done
for _ in $(seq 1 "$repeat"); do cut -f1 "$work/set.tsv" | sed 's/\.wav$//'; done >"$work/ps.ctl"
# ps_words N: the ten words and N - 10 dictionary words of letters only
# (none of the fifteen spoken), spread evenly over the dictionary.
ps_words() {
  for w in $vocab; do echo "$w"; done
  awk -v n="$(($1 - 10))" -v spoken="$vocab apple seven window purple music" '
    BEGIN {split(spoken, v, " "); for (i in v) skip[v[i]] = 1}
    $1 ~ /^[a-z]+$/ && !($1 in skip) {w[++c] = $1}
    END {for (i = 1; i <= n; ++i) print w[1 + int((i - 1) * c / n)]}' "$psmodel/cmudict-en-us.dict"
}

core=$(($(nproc) > 1 ? 1 : 0))
now_us() { local t=$EPOCHREALTIME; echo "${t/./}"; }
timed() {  # timed TIMEFILE OUTFILE COMMAND...: the command's wall time in microseconds
  local tf=$1 of=$2; shift 2
  local t0; t0=$(now_us)
  "$@" >"$of" 2>"$of.err" || true
  echo $(($(now_us) - t0)) >"$tf"
}
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
# score HYPS: "file<TAB>word" lines (word empty when rejected; a file's first line counts) against the set.
score() {
  awk -F'\t' 'NR == FNR {if (!($1 in hyp)) hyp[$1] = $2; next}
    $3 == "test" {++nt; if (hyp[$1] == $2) ++right}
    $3 == "n20" {++nn; if (hyp[$1] == $2) ++rightn}
    $3 == "oov" {++no; if (hyp[$1] == "") ++rej}
    END {printf "%d/%d, %d/%d at 20 dB, %d/%d rejected", right, nt, rightn, nn, rej, no}' "$1" "$work/set.tsv"
}
bytes() { du -cb "$@" | tail -1 | cut -f1; }

printf '\n%-6s %-11s %-11s %-7s %-44s %-44s %s\n' alts "esrrec xRT" "psphinx xRT" ratio "esrrec accuracy" "pocketsphinx accuracy" "model bytes (ours / theirs)"
for size in 10 100 1000; do
  d="$work/ours$size"
  mkdir -p "$d"
  { real_words; distractors $((size - 10)); } >"$work/words$size.tsv"
  "$esrtrain" -o "$d" --list "$work/train.tsv" --words "$work/words$size.tsv" --lexicon words \
    "${state_opts[@]}" --mixtures 5 >"$work/train$size.log" 2>&1 || { cat "$work/train$size.log" >&2; exit 1; }
  # Compiles the grammar once (not timed).
  "$esrrec" -d "$d" -g cmds --gml "$work/cmds.gml" "$speech/$(head -1 "$work/set.tsv" | cut -f1)" >/dev/null ||
    { echo "esrrec could not compile the grammar over $d" >&2; exit 1; }
  files=()
  for _ in $(seq 1 "$repeat"); do while IFS=$'\t' read -r f _ _; do files+=("$work/set/$f"); done <"$work/set.tsv"; done

  ps_words "$size" >"$work/pw$size"
  awk 'NR == FNR {want[$1] = 1; next} {b = $1; sub(/\(.*$/, "", b)} b in want' "$work/pw$size" \
    "$psmodel/cmudict-en-us.dict" >"$work/ps$size.dict"
  { printf '#JSGF V1.0;\ngrammar cmds;\npublic <cmd> = '; paste -sd'|' "$work/pw$size" | sed 's/|/ | /g'; printf ';\n'; } \
    >"$work/ps$size.gram"

  # The two in turn on the same core, each timed as a whole process.
  run_pair() {
    timed "$work/ta" "$work/ours.out" taskset -c "$core" "$esrrec" -d "$d" -g cmds --sensitivity "$sensitivity" "${files[@]}"
    timed "$work/tb" "$work/ps.out" taskset -c "$core" pocketsphinx_batch -adcin yes -adchdr 44 \
      -cepdir "$work/ps" -cepext .wav -ctl "$work/ps.ctl" -hmm "$psmodel/en-us" -dict "$work/ps$size.dict" \
      -jsgf "$work/ps$size.gram" -hyp "$work/ps.hyp"
  }
  run_pair  # warm-up
  a_times=() b_times=()
  for _ in $(seq 1 "$runs"); do
    run_pair
    a_times+=("$(cat "$work/ta")")
    b_times+=("$(cat "$work/tb")")
  done
  # Ours: "PATH: N result(s)", then the hypotheses ("  1. syntax S, confidence C"
  # and its slots' words: '     slot 1 (lexicon): ID "text"'), or "PATH: no result (why)";
  # each file's first decoding counts (as pocketsphinx's, below).
  awk '/^[^ ].*\.wav: / {f = $0; sub(/\.wav: .*/, ".wav", f); sub(/.*\//, "", f); cur = (f in hyp) ? "" : f; if (cur != "") hyp[f] = ""; next}
    /"/ && cur != "" {s = $0; sub(/^[^"]*"/, "", s); sub(/".*/, "", s); if (hyp[cur] == "") hyp[cur] = s; cur = ""}
    END {for (f in hyp) print f "\t" hyp[f]}' "$work/ours.out" >"$work/ours.hyp"
  sed -E 's/^(.*) \(([^ ]+) [-0-9]+\)$/\2.wav\t\1/; s/^ ?\(([^ ]+) [-0-9]+\)$/\1.wav\t/' "$work/ps.hyp" >"$work/ps.hyp.tsv"
  a=$(median "${a_times[@]}")
  b=$(median "${b_times[@]}")
  ours_bytes=$(bytes "$d/vqModel.vrf" "$d/vqMHTab.vrf" "$d/vqCMNParam.vrf" "$d/words" "$d/cmds")
  ps_bytes=$(bytes "$psmodel/en-us" "$work/ps$size.dict" "$work/ps$size.gram")
  awk -v n="$size" -v a="$a" -v b="$b" -v t="$audio_s" -v sa="$(score "$work/ours.hyp")" -v sb="$(score "$work/ps.hyp.tsv")" \
    -v ma="$ours_bytes" -v mb="$ps_bytes" 'BEGIN {
      ra = a / 1e6 / t; rb = b / 1e6 / t
      printf "%-6d %-11.5f %-11.5f %-7.3f %-44s %-44s %d / %d\n", n, ra, rb, ra / rb, sa, sb, ma, mb }'
done
echo
echo "xRT: median wall time of $runs runs over the audio time (model loading included); goal: ratio at most 0.1"
