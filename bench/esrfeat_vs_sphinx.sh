#!/usr/bin/env bash
# Times esrfeat against sphinx_fe (Debian sphinxbase-utils) on the same
# hour of 8 kHz audio from the tests' signal generator: esrfeat -o writes
# the feature vectors (and runs endpoint detection and mean normalisation
# on the way), sphinx_fe computes cepstra with the same analysis sizes
# (8 kHz, 256-point FFT, 24 filters, 8 cepstra). The two run side by side,
# each pinned to a core of its own; prints each wall time and their ratio.
# Not part of the tests. Usage: bench/esrfeat_vs_sphinx.sh BUILD_DIR [SECONDS] [RUNS]
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [SECONDS] [RUNS]" >&2; exit 2; }
build="$(cd "$1" && pwd)"
seconds="${2:-3600}"
runs="${3:-5}"
esrfeat="$build/tools/esrfeat"
audio_gen="$build/bench/esrfeat_audio"
for p in "$esrfeat" "$audio_gen"; do
  [ -x "$p" ] || { echo "no $p: build it first with: cmake --build $build --target esrfeat esrfeat_audio" >&2; exit 2; }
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

cores=$(nproc)
core_a=$((cores > 1 ? 1 : 0))
core_b=$((cores > 2 ? 2 : 0))
now_us() { local t=$EPOCHREALTIME; echo "${t/./}"; }
timed() {  # timed OUTFILE COMMAND...: the command's wall time in microseconds into OUTFILE
  local out=$1; shift
  local t0; t0=$(now_us)
  "$@" >/dev/null
  echo $(($(now_us) - t0)) >"$out"
}
run_pair() {
  timed "$work/ta" taskset -c "$core_a" "$esrfeat" -m "$work/vqModel.vrf" --response-timeout 4294967295 \
    --speech-timeout 4294967295 -o "$work/ours.bin" "$work/audio.wav" &
  local pa=$!
  timed "$work/tb" taskset -c "$core_b" sphinx_fe -i "$work/audio.wav" -o "$work/sphinx.mfc" -mswav yes \
    -samprate 8000 -nfft 256 -nfilt 24 -ncep 8 -lowerf 0 -upperf 4000 -verbose no &
  local pb=$!
  wait "$pa" "$pb"
}

run_pair  # warm-up
a_times=() b_times=()
for _ in $(seq 1 "$runs"); do
  run_pair
  a_times+=("$(cat "$work/ta")")
  b_times+=("$(cat "$work/tb")")
done
echo "esrfeat wrote $(($(stat -c %s "$work/ours.bin") / 32)) vectors"

median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
a=$(median "${a_times[@]}")
b=$(median "${b_times[@]}")
awk -v a="$a" -v b="$b" -v n="$runs" 'BEGIN {
  printf "esrfeat:   median %.2f s over %d runs\n", a / 1e6, n
  printf "sphinx_fe: median %.2f s over %d runs\n", b / 1e6, n
  printf "ratio esrfeat/sphinx_fe: %.2f (goal at most 1.0)\n", a / b
}'
