#!/usr/bin/env bash
# The front end against espeak-ng's text-to-phoneme step on the same 10,000
# plain Chinese command words (the most frequent words of 2 to 4 characters
# of data/zh/words.txt): zhfront_run reads each word through the public
# front end (TtsInputCommand, then TtsGetHmmIdResult for every combination
# of readings) over the built-in image; espeak_phonemes turns each into
# phoneme mnemonics with espeak_TextToPhonemes in the voice cmn. Both are
# timed as whole processes (their processor time, set-up included), in
# turn on one core (CORE, default the last), RUNS times; prints the
# medians and the ratio. The goal is at least 10.
#   bench/zhfront_vs_espeak.sh [BUILD_DIR] [RUNS]   (default build/release, 7 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build/release}"
runs="${2:-7}"
. bench/frontbench_common.sh
frontbench_build "$dir" zhfront_run
words="$dir/bench/zh_words.txt"
# awk rather than head: an early close would fail the pipeline (pipefail).
awk 'NR > 1 { print $2, $1 }' data/zh/words.txt | sort -k1,1nr | awk 'NR <= 10000 { print $2 }' > "$words"
frontbench_compare "$runs" "$words" "$dir/bench/zhfront_run" "$words" -- "$dir/bench/espeak_phonemes" cmn "$words"
