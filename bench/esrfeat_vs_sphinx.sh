#!/usr/bin/env bash
# Times esrfeat against sphinx_fe (Debian sphinxbase-utils) on the same
# hour of 8 kHz audio from the tests' signal generator: esrfeat -o writes
# the feature vectors (and runs endpoint detection and mean normalisation
# on the way), sphinx_fe computes cepstra with the same analysis sizes
# (8 kHz, 256-point FFT, 24 filters, 8 cepstra). Both are timed the same
# way, as the front-end benches time theirs: whole processes started by
# bench/proctime, which reads the processor time (user and system) the
# kernel charged to each, in turn on one core (CORE, default the last),
# RUNS times; prints the medians and their ratio (goal at most 1.0).
# Not part of the tests. Usage: bench/esrfeat_vs_sphinx.sh BUILD_DIR [SECONDS] [RUNS]
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [SECONDS] [RUNS]" >&2; exit 2; }
build="$(cd "$1" && pwd)"
seconds="${2:-3600}"
runs="${3:-7}"
core="${CORE:-$(( $(nproc) - 1 ))}"
esrfeat="$build/tools/esrfeat"
audio_gen="$build/bench/esrfeat_audio"
proctime="$build/bench/proctime"
for p in "$esrfeat" "$audio_gen" "$proctime"; do
  [ -x "$p" ] || { echo "no $p: build it first with: cmake --build $build --target esrfeat esrfeat_audio proctime" >&2; exit 2; }
done
if ! command -v sphinx_fe >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y sphinxbase-utils
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$audio_gen" "$work" "$seconds"
echo "input: $seconds s of 8 kHz audio, $(stat -c %s "$work/audio.wav") bytes"

ours=("$esrfeat" -m "$work/vqModel.vrf" --response-timeout 4294967295 --speech-timeout 4294967295
      -o "$work/ours.bin" "$work/audio.wav")
theirs=(sphinx_fe -i "$work/audio.wav" -o "$work/sphinx.mfc" -mswav yes -samprate 8000 -nfft 256 -nfilt 24
        -ncep 8 -lowerf 0 -upperf 4000 -verbose no)
# Milliseconds of processor time of one run on the bench core.
ms() { taskset -c "$core" "$proctime" "$@" || { echo "failed: $*" >&2; exit 1; }; }

ms "${ours[@]}" >/dev/null    # warm-up: both read the audio once before the timing counts
ms "${theirs[@]}" >/dev/null
a_times=() b_times=()
for _ in $(seq 1 "$runs"); do
  a_times+=("$(ms "${ours[@]}")")
  b_times+=("$(ms "${theirs[@]}")")
done
echo "esrfeat wrote $(($(stat -c %s "$work/ours.bin") / 32)) vectors"

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
a=$(median "${a_times[@]}")
b=$(median "${b_times[@]}")
awk -v a="$a" -v b="$b" -v n="$runs" -v core="$core" 'BEGIN {
  printf "esrfeat:   %.3f s\n", a / 1e3
  printf "sphinx_fe: %.3f s\n", b / 1e3
  printf "(processor time of whole processes, in turn on core %d, medians of %d runs)\n", core, n
  printf "ratio esrfeat/sphinx_fe: %.2f (goal at most 1.0)\n", a / b
}'
