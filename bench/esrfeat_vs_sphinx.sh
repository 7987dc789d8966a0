#!/usr/bin/env bash
# Times esrfeat against sphinx_fe (Debian sphinxbase-utils) on the same
# hour of 8 kHz audio from the tests' signal generator: esrfeat -o writes
# the feature vectors (and runs endpoint detection and mean normalisation
# on the way), sphinx_fe computes cepstra with the same analysis sizes
# (8 kHz, 256-point FFT, 24 filters, 8 cepstra; by its defaults it also
# removes noise and drops silence). Both are timed the same way, as the
# front-end benches time theirs: whole processes started by bench/proctime,
# which reads the processor time (user and system) the kernel charged to
# each, in turn on one core (CORE, default the last), after one warm-up
# each, RUNS times; prints the medians, an empty process's time (what
# starting any process costs, which both sides pay) and their ratio (goal
# at most 1.0). The outputs are checked before and after the timing: each
# holds a whole number of vectors, sphinx_fe's are finite numbers, and the
# two keep about as many frames of the audio (within a quarter), so that
# neither does much less work than the other.
# Needs only the build's esrfeat, esrfeat_audio and proctime and Debian's
# packages (sphinxbase-utils, installed when missing; util-linux's taskset).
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

# Both outputs hold whole vectors (esrfeat's 32 bytes each; sphinx_fe's a
# 4-byte count of floats, then 8 floats a frame), sphinx_fe's numbers are
# finite, and the two keep about as many frames.
check() {
  local ours_bytes sphinx_bytes count
  ours_bytes=$(stat -c %s "$work/ours.bin")
  sphinx_bytes=$(stat -c %s "$work/sphinx.mfc")
  count=$(od -A n -t d4 -N 4 "$work/sphinx.mfc" | tr -d ' ')
  ours_vectors=$((ours_bytes / 32))
  sphinx_vectors=$((count / 8))
  [ "$ours_bytes" -gt 0 ] && [ $((ours_bytes % 32)) -eq 0 ] ||
    { echo "esrfeat wrote $ours_bytes bytes: not whole vectors" >&2; exit 1; }
  [ "$count" -gt 0 ] && [ $((count % 8)) -eq 0 ] && [ "$sphinx_bytes" -eq $((4 + 4 * count)) ] ||
    { echo "sphinx_fe wrote $sphinx_bytes bytes for $count numbers: not whole vectors" >&2; exit 1; }
  od -A n -v -t f4 -j 4 "$work/sphinx.mfc" | awk '{ for (i = 1; i <= NF; i++) if ($i !~ /^-?[0-9.]+(e[-+]?[0-9]+)?$/) { print "sphinx_fe wrote " $i > "/dev/stderr"; exit 1 } }' ||
    exit 1
  awk -v a="$ours_vectors" -v b="$sphinx_vectors" 'BEGIN { exit !(a <= 1.25 * b && b <= 1.25 * a) }' ||
    { echo "esrfeat kept $ours_vectors frames and sphinx_fe $sphinx_vectors: not the same work" >&2; exit 1; }
}

ms "${ours[@]}" >/dev/null    # warm-up: both read the audio once before the timing counts
ms "${theirs[@]}" >/dev/null
check
a_times=() b_times=() empty=()
for _ in $(seq 1 "$runs"); do
  a_times+=("$(ms "${ours[@]}")")
  b_times+=("$(ms "${theirs[@]}")")
  empty+=("$(ms /usr/bin/true)")
done
check
echo "esrfeat wrote $ours_vectors vectors, sphinx_fe $sphinx_vectors"

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
# "from MIN to MAX": the spread of one side's runs, in seconds.
spread() { printf '%s\n' "$@" | sort -g | awk 'NR == 1 {lo = $1} {hi = $1} END {printf "from %.3f to %.3f", lo / 1e3, hi / 1e3}'; }
awk -v a="$(median "${a_times[@]}")" -v b="$(median "${b_times[@]}")" -v e="$(median "${empty[@]}")" \
  -v as="$(spread "${a_times[@]}")" -v bs="$(spread "${b_times[@]}")" -v n="$runs" -v core="$core" 'BEGIN {
  printf "esrfeat:       %.3f s (runs %s)\n", a / 1e3, as
  printf "sphinx_fe:     %.3f s (runs %s)\n", b / 1e3, bs
  printf "empty process: %.3f s\n", e / 1e3
  printf "(processor time of whole processes, in turn on core %d, medians of %d runs)\n", core, n
  printf "ratio esrfeat/sphinx_fe: %.2f (goal at most 1.0)\n", a / b
  if (b > e) printf "ratio less the empty process: %.2f\n", (a - e) / (b - e)
}'
