# Shared by bench/zhfront_vs_espeak.sh and bench/enfront_vs_espeak.sh
# (sourced, not run): builds our runner and the espeak-ng helper in a
# release build, then times both as whole processes, in turn on one core,
# and prints the medians and their ratio.

# frontbench_build DIR TARGET: configures DIR as a release build (installing
# Debian's espeak-ng and libespeak-ng-dev first when missing) and builds
# TARGET and espeak_phonemes.
frontbench_build() {
  local dir="$1" target="$2"
  if [ ! -f /usr/include/espeak-ng/speak_lib.h ] || ! command -v espeak-ng >/dev/null; then
    apt-get update >/dev/null && apt-get install -y espeak-ng libespeak-ng-dev >/dev/null
  fi
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$dir" -j2 --target "$target" espeak_phonemes proctime >/dev/null
  FRONTBENCH_PROCTIME="$dir/bench/proctime"
}

# frontbench_seconds CMD...: processor seconds (user and system) of one
# whole run of CMD on the bench core, its output dropped. proctime starts it
# with posix_spawn and reads the time the kernel charged to that process
# alone, from its start to its exit: a shell's fork would charge the copy of
# the shell's own memory to the run. Processor time rather than wall time:
# on a shared machine the wall time of a short run is mostly waiting for the
# core.
frontbench_seconds() {
  local ms
  ms=$(taskset -c "$FRONTBENCH_CORE" "$FRONTBENCH_PROCTIME" "$@") || { echo "failed: $*" >&2; exit 1; }
  awk -v ms="$ms" 'BEGIN { printf "%.4f", ms / 1000 }'
}

frontbench_median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# frontbench_compare RUNS WORDS OURS... -- THEIRS...: RUNS rounds, each one
# run of our command and one of espeak-ng's, in turn; prints both medians
# and the ratio (espeak-ng's time over ours).
frontbench_compare() {
  local runs="$1" words="$2"
  shift 2
  local ours_cmd=() theirs_cmd=()
  while [ "$1" != "--" ]; do ours_cmd+=("$1"); shift; done
  shift
  theirs_cmd=("$@")
  # Both sides must read the words before the timing counts.
  "${ours_cmd[@]}" >/dev/null || { echo "our front end failed on $words"; exit 1; }
  "${theirs_cmd[@]}" >/dev/null 2>&1 || { echo "espeak-ng failed on $words"; exit 1; }
  # An empty process (true) beside them: what starting any process costs
  # here, which both sides pay.
  local ours=() theirs=() empty=()
  for _ in $(seq 1 "$runs"); do
    ours+=("$(frontbench_seconds "${ours_cmd[@]}")")
    theirs+=("$(frontbench_seconds "${theirs_cmd[@]}")")
    empty+=("$(frontbench_seconds /usr/bin/true)")
  done
  awk -v n="$(wc -l < "$words")" -v ours="$(frontbench_median "${ours[@]}")" \
    -v theirs="$(frontbench_median "${theirs[@]}")" -v empty="$(frontbench_median "${empty[@]}")" \
    -v runs="$runs" -v core="$FRONTBENCH_CORE" 'BEGIN {
    printf "words: %d\nfront end: %.4f s\nespeak-ng text to phonemes: %.4f s\nempty process: %.4f s\n", n, ours, theirs, empty
    printf "(processor time of whole processes, in turn on core %d, medians of %d runs)\n", core, runs
    printf "ratio: %.1f\n", theirs / ours
    if (ours > empty) printf "ratio less the empty process: %.1f\n", (theirs - empty) / (ours - empty) }'
}

FRONTBENCH_CORE="${CORE:-$(( $(nproc) - 1 ))}"
