#!/usr/bin/env bash
# Speaks the speech tier's words with espeak-ng and flite and writes them as
# 8 kHz mono 16-bit WAV files with a manifest into tests/data/speech/ (or
# DIR).
#
#   tools/speech_gen.sh [DIR]
#
# Ten words are in the vocabulary (yes no up down left right on off stop go),
# five are not (spoken only for the rejection test). Each rendition is one
# voice, one speed and one pitch:
#   espeak-ng  a language voice with an optional variant ("en-us+f1"), the
#              speed in words per minute, the pitch from 0 to 99;
#   flite      "flite-NAME", the speed in percent of the voice's own rate
#              (its duration stretch is 100 / speed), the pitch 0 (the
#              voice's own).
# The split goes by whole voices: no voice of the held-out splits speaks in
# the training split. Training has sixteen espeak-ng voices and flite's
# kal, kal16, awb and rms; held out are six other espeak-ng voices (two
# languages and four variants never trained on) and flite's slt. Every
# training voice speaks at two speeds.
#
# Each file is the synthesizer's output resampled by sox, trimmed to the
# word itself, given a fixed margin of silence before and after, and mixed
# with a faint white-noise floor (fixed seed) over the whole file, so the
# endpoint detector and the silence states see a real background and never
# digital zero: the script fails if any file holds a run of more than 80
# zero samples (10 ms). The run is repeatable: the same packages give the
# same bytes.
#
# Writes DIR/manifest.tsv (file, word, voice, speed, pitch, split) and
# DIR/VERSIONS (the package versions that made the audio). JOBS (default 3)
# renditions are made at a time.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$here/../tests/data/speech}"
jobs="${JOBS:-3}"
"$here/deps.sh" espeak-ng flite sox >/dev/null

margin=0.2         # seconds of silence before and after the word
noise_level=0.0015 # white-noise floor, linear peak amplitude (about -56 dBFS)
max_zero_run=80    # samples: 10 ms at 8 kHz

in_vocab=(yes no up down left right on off stop go)
out_of_vocab=(apple seven window purple music)

# voice speed pitch. Training: sixteen espeak-ng voices of six languages
# (five American, the only ones whose "on" and "off" have the American
# vowel), nine male and seven female, each at its own speed and 20% slower;
# flite's four training voices at their own rate and 20% faster.
train=(
  "en-us 150 50" "en-us+f1 175 52" "en-us+m2 140 62" "en-us+f2 160 44" "en-us+m7 185 38"
  "en-gb 165 55" "en-gb+f4 145 60" "en-gb+m1 180 42"
  "en-gb-x-rp+f2 170 60" "en-gb-x-rp+m5 150 36"
  "en-gb-scotland+m3 155 50" "en-gb-scotland+f1 190 58"
  "en-029+f4 160 40" "en-029+m2 135 54"
  "en-gb-x-gbclan+m2 175 45" "en-gb-x-gbclan+f2 140 64"
  "en-us 120 50" "en-us+f1 140 52" "en-us+m2 112 62" "en-us+f2 128 44" "en-us+m7 148 38"
  "en-gb 132 55" "en-gb+f4 116 60" "en-gb+m1 144 42"
  "en-gb-x-rp+f2 136 60" "en-gb-x-rp+m5 120 36"
  "en-gb-scotland+m3 124 50" "en-gb-scotland+f1 152 58"
  "en-029+f4 128 40" "en-029+m2 108 54"
  "en-gb-x-gbclan+m2 140 45" "en-gb-x-gbclan+f2 112 64"
  "flite-kal 100 0" "flite-kal16 100 0" "flite-awb 100 0" "flite-rms 100 0"
  "flite-kal 120 0" "flite-kal16 120 0" "flite-awb 120 0" "flite-rms 120 0"
)
# Held out: two espeak-ng languages and four variants never trained on, each
# at one speed (the six voices span 145 to 180 words per minute), and
# flite's slt at two speeds.
test=(
  "en-us-nyc 160 45" "en-us-nyc+m4 180 60"
  "en-gb-x-gbcwmd+f3 150 50" "en-gb-x-gbcwmd 170 38"
  "en-us+f5 145 55" "en-gb+m6 165 42"
  "flite-slt 100 0" "flite-slt 120 0"
)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
rm -f "$out"/*.wav "$out/manifest.tsv" "$out/VERSIONS"  # README.md stays

render() {  # render WORD VOICE SPEED PITCH FILE
  local word=$1 voice=$2 speed=$3 pitch=$4 file=$5
  local tmp="$work/$file"
  mkdir -p "$tmp"
  case "$voice" in
    flite-*)
      local stretch
      stretch=$(awk -v s="$speed" 'BEGIN { printf "%.4f", 100 / s }')
      flite -voice "${voice#flite-}" --setf duration_stretch="$stretch" -t "$word" -o "$tmp/raw.wav" ;;
    *) espeak-ng -v "$voice" -s "$speed" -p "$pitch" -w "$tmp/raw.wav" "$word" ;;
  esac
  # Resample, then trim leading and trailing silence below -60 dB.
  sox -R "$tmp/raw.wav" -r 8000 -c 1 -b 16 "$tmp/word.wav" \
    silence 1 0.005 -60d reverse silence 1 0.005 -60d reverse
  sox -R "$tmp/word.wav" "$tmp/padded.wav" pad "$margin" "$margin"
  local samples
  samples=$(soxi -s "$tmp/padded.wav")
  # The rate goes before -n: it is the null input's rate, so the noise
  # covers every sample of the file.
  sox -R -r 8000 -c 1 -n -b 16 "$tmp/noise.wav" synth "${samples}s" whitenoise vol "$noise_level"
  sox -R -m -v 1 "$tmp/padded.wav" -v 1 "$tmp/noise.wav" -r 8000 -c 1 -b 16 "$out/$file"
  local run
  run=$(sox "$out/$file" -t dat - | awk '!/^;/ { if ($2 + 0 == 0) { if (++n > m) m = n } else n = 0 } END { print m + 0 }')
  if [ "$run" -gt "$max_zero_run" ]; then
    echo "$file: $run zero samples in a row" >&2
    return 1
  fi
  rm -rf "$tmp"
}

slug() { echo "$1" | tr '+' '_'; }

# The renditions, one line each: file, word, voice, speed, pitch, split.
plan() {
  local split word r voice speed pitch
  emit() {
    read -r voice speed pitch <<<"$3"
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "${1}_${2}_$(slug "$voice")_s${speed}_p${pitch}.wav" "$2" "$voice" "$speed" "$pitch" "$1"
  }
  for word in "${in_vocab[@]}"; do for r in "${train[@]}"; do emit train "$word" "$r"; done; done
  for word in "${in_vocab[@]}"; do for r in "${test[@]}"; do emit test "$word" "$r"; done; done
  for word in "${out_of_vocab[@]}"; do for r in "${test[@]}"; do emit oov "$word" "$r"; done; done
}

printf 'file\tword\tvoice\tspeed\tpitch\tsplit\n' >"$out/manifest.tsv"
plan >>"$out/manifest.tsv"
export -f render
export work out margin noise_level max_zero_run
tail -n +2 "$out/manifest.tsv" |
  awk -F'\t' '{ print $2 "\t" $3 "\t" $4 "\t" $5 "\t" $1 }' |
  xargs -P "$jobs" -d '\n' -n 1 bash -c 'IFS=$'"'"'\t'"'"' read -r w v s p f <<<"$1"; render "$w" "$v" "$s" "$p" "$f"' _

{
  for pkg in espeak-ng espeak-ng-data flite libflite1 sox; do
    printf '%s\t%s\n' "$pkg" "$(dpkg-query -W -f '${Version}' "$pkg")"
  done
} >"$out/VERSIONS"
echo "wrote $(($(wc -l <"$out/manifest.tsv") - 1)) files into $out ($(du -sh "$out" | cut -f1))"
