#!/usr/bin/env bash
# The front end against espeak-ng's text-to-phoneme step on the same 10,000
# plain Chinese command words (the most frequent words of 2 to 4 characters
# of data/zh/words.txt): zhfront_run reads each word through the public
# front end (TtsInputCommand, then TtsGetHmmIdResult for every combination
# of readings) over the built-in image; espeak_phonemes turns each into
# phoneme mnemonics with espeak_TextToPhonemes in the voice cmn-latn-pinyin,
# espeak-ng's Mandarin voice that reads Chinese characters as Mandarin
# syllables. (Its voice cmn reads most of these words as English letters
# and digits, "yi one ge five" for 一个, which is not the same work.) Before
# timing, the peer's output is checked: at least 95% of the words must come
# out as Mandarin phonemes (toned syllables, no switch to another language),
# or the script stops. Both are timed as whole processes (their processor
# time, set-up included), in turn on one core (CORE, default the last),
# RUNS times; prints the medians and the ratio.
#   bench/zhfront_vs_espeak.sh [BUILD_DIR] [RUNS]   (default build/release, 7 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build/release}"
runs="${2:-7}"
voice=cmn-latn-pinyin
. bench/frontbench_common.sh
frontbench_build "$dir" zhfront_run
words="$dir/bench/zh_words.txt"
# awk rather than head: an early close would fail the pipeline (pipefail).
awk 'NR > 1 { print $2, $1 }' data/zh/words.txt | sort -k1,1nr | awk 'NR <= 10000 { print $2 }' > "$words"

# A word reads as Mandarin when its phonemes switch to no other language
# (espeak-ng marks a switch as "(en)" and the like) and every syllable
# carries a Mandarin tone (espeak-ng writes tones as pitch digits: 55, 35,
# 214, 51, or 11 and 21 for the neutral and the half third tone).
phonemes="$dir/bench/zh_words.$voice.txt"
"$dir/bench/espeak_phonemes" "$voice" "$words" > "$phonemes" 2>/dev/null || { echo "espeak-ng failed in voice $voice"; exit 1; }
awk -v words="$(wc -l < "$words")" -v voice="$voice" '
  { n++ }
  /\([a-z-]+\)/ { next }
  { ok = 1; k = split($0, syl, "_")
    for (i = 1; i <= k; i++) if (syl[i] ~ /[^ |]/ && syl[i] !~ /(55|35|214|51|11|21)/) ok = 0
    if (ok && k > 0) m++ }
  END {
    if (n != words) { printf "espeak-ng gave %d lines for %d words\n", n, words; exit 1 }
    printf "espeak-ng voice %s: %d of %d words read as Mandarin phonemes (%.1f%%)\n", voice, m, n, 100 * m / n
    if (m < 0.95 * n) { print "the peer does not read these words as Mandarin: no fair comparison"; exit 1 } }' "$phonemes"

frontbench_compare "$runs" "$words" "$dir/bench/zhfront_run" "$words" -- "$dir/bench/espeak_phonemes" "$voice" "$words"
