#!/usr/bin/env bash
# Speaks the speech tier's words with espeak-ng and writes them as 8 kHz
# mono 16-bit WAV files with a manifest into tests/data/speech/ (or DIR).
#
#   tools/speech_gen.sh [DIR]
#
# Ten words are in the vocabulary (yes no up down left right on off stop go),
# five are not (spoken only for the rejection test). Each rendition is one
# voice (a language voice with an optional variant), one speed (words per
# minute) and one pitch. The split goes by voice: no voice of the test split
# speaks in the training split, and two of the test voices' languages and
# all of their variants are absent from training.
#
# Each file is espeak-ng's 22,050 Hz output resampled by sox, trimmed to the
# word itself, given a fixed margin of silence before and after, and mixed
# with a faint white-noise floor (fixed seed) so the endpoint detector and
# the silence states see a real background rather than digital zero. The
# run is repeatable: the same packages give the same bytes.
#
# Writes DIR/manifest.tsv (file, word, voice, speed, pitch, split) and
# DIR/VERSIONS (the package versions that made the audio).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$here/../tests/data/speech}"
"$here/deps.sh" espeak-ng sox >/dev/null

margin=0.2         # seconds of silence before and after the word
noise_level=0.0015 # white-noise floor, linear amplitude (about -56 dBFS)

in_vocab=(yes no up down left right on off stop go)
out_of_vocab=(apple seven window purple music)

# voice speed pitch: one rendition per training voice, sixteen voices of six
# languages (five American, the only ones whose "on" and "off" have the
# American vowel), nine male and seven female.
train=(
  "en-us 150 50" "en-us+f1 175 52" "en-us+m2 140 62" "en-us+f2 160 44" "en-us+m7 185 38"
  "en-gb 165 55" "en-gb+f4 145 60" "en-gb+m1 180 42"
  "en-gb-x-rp+f2 170 60" "en-gb-x-rp+m5 150 36"
  "en-gb-scotland+m3 155 50" "en-gb-scotland+f1 190 58"
  "en-029+f4 160 40" "en-029+m2 135 54"
  "en-gb-x-gbclan+m2 175 45" "en-gb-x-gbclan+f2 140 64"
)
# Test voices: two languages and every variant never trained on.
test=(
  "en-us-nyc 160 45" "en-us-nyc+m4 180 60"
  "en-gb-x-gbcwmd+f3 150 50" "en-gb-x-gbcwmd 170 38"
  "en-us+f5 145 55" "en-gb+m6 165 42"
)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
rm -f "$out"/*.wav "$out/manifest.tsv" "$out/VERSIONS"  # README.md stays

render() {  # render WORD VOICE SPEED PITCH FILE
  local word=$1 voice=$2 speed=$3 pitch=$4 file=$5
  espeak-ng -v "$voice" -s "$speed" -p "$pitch" -w "$work/raw.wav" "$word"
  # Resample, then trim leading and trailing silence below -60 dB.
  sox -R "$work/raw.wav" -r 8000 -c 1 -b 16 "$work/word.wav" \
    silence 1 0.005 -60d reverse silence 1 0.005 -60d reverse
  sox -R "$work/word.wav" "$work/padded.wav" pad "$margin" "$margin"
  local samples
  samples=$(soxi -s "$work/padded.wav")
  sox -R -n -r 8000 -c 1 -b 16 "$work/noise.wav" synth "${samples}s" whitenoise vol "$noise_level"
  sox -R -m -v 1 "$work/padded.wav" -v 1 "$work/noise.wav" -r 8000 -c 1 -b 16 "$out/$file"
}

slug() { echo "$1" | tr '+' '_'; }

printf 'file\tword\tvoice\tspeed\tpitch\tsplit\n' >"$out/manifest.tsv"
emit() {  # emit SPLIT WORD "VOICE SPEED PITCH"
  local split=$1 word=$2 voice speed pitch
  read -r voice speed pitch <<<"$3"
  local file="${split}_${word}_$(slug "$voice")_s${speed}_p${pitch}.wav"
  render "$word" "$voice" "$speed" "$pitch" "$file"
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$file" "$word" "$voice" "$speed" "$pitch" "$split" >>"$out/manifest.tsv"
}

for word in "${in_vocab[@]}"; do
  for r in "${train[@]}"; do emit train "$word" "$r"; done
done
for word in "${in_vocab[@]}"; do
  for r in "${test[@]}"; do emit test "$word" "$r"; done
done
for word in "${out_of_vocab[@]}"; do
  for r in "${test[@]}"; do emit oov "$word" "$r"; done
done

{
  for pkg in espeak-ng espeak-ng-data sox; do
    printf '%s\t%s\n' "$pkg" "$(dpkg-query -W -f '${Version}' "$pkg")"
  done
} >"$out/VERSIONS"
echo "wrote $(($(wc -l <"$out/manifest.tsv") - 1)) files into $out ($(du -sh "$out" | cut -f1))"
