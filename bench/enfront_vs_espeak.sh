#!/usr/bin/env bash
# The English front end against espeak-ng on the same 10,000 English
# command words, side by side in one run: 7,500 words of the CMU dictionary
# that the Brill lexicon also has, spread evenly over the alphabet, and
# 2,500 Brill words the CMU dictionary lacks (read by letter-to-sound and
# the compound and affix rules), all of four letters or more. Our front end
# reads each word as one command through a real instance over the built-in
# image (enfront_run: TtsInputCommand, then TtsGetHmmIdResult); espeak-ng
# turns each into phoneme mnemonics (-q -x). Prints both times and the
# ratio; the goal is at least 10.
#   bench/enfront_vs_espeak.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build/release}"
if ! command -v espeak-ng >/dev/null; then
  apt-get update >/dev/null && apt-get install -y espeak-ng >/dev/null
fi
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" -j2 --target enfront_run >/dev/null
words="$dir/bench/en_words.txt"
known="$dir/bench/en_known.txt"
unknown="$dir/bench/en_unknown.txt"
awk 'NR == FNR { if ($1 ~ /^[a-z][a-z][a-z][a-z]+$/) b[$1] = 1; next } ($1 in b) { print $1 }' \
  data/en/brill.txt data/en/cmudict.txt | sort -u > "$known"
awk -v n="$(wc -l < "$known")" 'BEGIN { step = n / 7500 } NR > next_at { print; next_at += step }' \
  next_at=0 "$known" | head -n 7500 > "$words"
awk 'NR == FNR { c[$1] = 1; next } $1 ~ /^[a-z][a-z][a-z][a-z]+$/ && !($1 in c) { print $1 }' \
  data/en/cmudict.txt data/en/brill.txt | sort -u > "$unknown"
awk -v n="$(wc -l < "$unknown")" 'BEGIN { step = n / 2500 } NR > next_at { print; next_at += step }' \
  next_at=0 "$unknown" | head -n 2500 >> "$words"
[ "$(wc -l < "$words")" -eq 10000 ] || { echo "enfront_vs_espeak: $(wc -l < "$words") words, not 10,000"; exit 1; }
ours=$("$dir/bench/enfront_run" "$words" | awk '{ print $8 }')
t0=$(date +%s.%N)
espeak-ng -q -x -f "$words" >/dev/null 2>&1
t1=$(date +%s.%N)
awk -v n="$(wc -l < "$words")" -v ours="$ours" -v t0="$t0" -v t1="$t1" 'BEGIN {
  printf "words: %d\nfront end: %.4f s\nespeak-ng: %.4f s\nratio: %.1f\n", n, ours, t1 - t0, (t1 - t0) / ours }'
