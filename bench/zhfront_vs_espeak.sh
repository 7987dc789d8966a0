#!/usr/bin/env bash
# The Chinese front end against espeak-ng on the same 10,000 plain Chinese
# command words (the most frequent words of 2 to 4 characters of
# data/zh/words.txt), side by side in one run: our front end reads each
# word into phone ids (zhfront_run over the built-in image), espeak-ng
# turns each into phoneme mnemonics (-q -x -v cmn). Prints both times and
# the medians of RUNS runs of each and the ratio; the goal is at least 10.
#   bench/zhfront_vs_espeak.sh [BUILD_DIR] [RUNS]   (default build/release, 5 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build/release}"
runs="${2:-5}"
if ! command -v espeak-ng >/dev/null; then
  apt-get update >/dev/null && apt-get install -y espeak-ng >/dev/null
fi
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" -j2 --target zhfront_run >/dev/null
words="$dir/bench/zh_words.txt"
awk 'NR > 1 { print $2, $1 }' data/zh/words.txt | sort -k1,1nr | head -n 10000 | awk '{ print $2 }' > "$words"
ours=() theirs=()
for _ in $(seq 1 "$runs"); do
  ours+=("$("$dir/bench/zhfront_run" "$words" | awk '{ print $6 }')")
  t0=$(date +%s.%N)
  espeak-ng -q -x -v cmn -f "$words" >/dev/null 2>&1
  t1=$(date +%s.%N)
  theirs+=("$(awk -v t0="$t0" -v t1="$t1" 'BEGIN { printf "%.6f", t1 - t0 }')")
done
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
awk -v n="$(wc -l < "$words")" -v ours="$(median "${ours[@]}")" -v theirs="$(median "${theirs[@]}")" -v runs="$runs" 'BEGIN {
  printf "words: %d\nfront end: %.4f s\nespeak-ng: %.4f s\n(medians of %d runs)\nratio: %.1f\n", n, ours, theirs, runs, theirs / ours }'
