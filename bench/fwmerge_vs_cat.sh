#!/usr/bin/env bash
# Times fwmerge against cat on the same bytes: a 64 MiB firmware and 100
# resource files (1 KiB to 256 KiB each) packed with the table behind the
# firmware, against `cat` of the firmware and the resources into one file.
# Both are timed as the front-end benches time theirs: whole processes
# started by bench/proctime, which reads the processor time (user and
# system) the kernel charged to each, in turn on one core (CORE, default
# the last), after one warm-up each, RUNS times; cat writes into a file
# (proctime -o), as fwmerge does. The outputs are checked before and after
# the timing: the image holds the firmware and, behind the table, the bytes
# cat wrote after the firmware. Prints the medians, an empty process's time
# (what starting any process costs, which both sides pay) and the ratio.
# Needs only the build's fwmerge and proctime and Debian's coreutils and
# util-linux (taskset).
# Not part of the tests. Usage: bench/fwmerge_vs_cat.sh BUILD_DIR [RUNS]
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [RUNS]" >&2; exit 2; }
build="$(cd "$1" && pwd)"
runs="${2:-15}"
core="${CORE:-$(( $(nproc) - 1 ))}"
fwmerge="$build/fwmerge/fwmerge"
proctime="$build/bench/proctime"
for p in "$fwmerge" "$proctime"; do
  [ -x "$p" ] || { echo "no $p: build it first with: cmake --build $build --target fwmerge proctime" >&2; exit 2; }
done
cat="$(command -v cat)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

fw_bytes=$((64 * 1024 * 1024))
head -c "$fw_bytes" /dev/urandom >fw.bin
{
  printf '[Info]\nNewFileName=image.bin\nFirmwareName=fw.bin\nResFileCount=100\nResStartAddr=%d\n[List]\n' "$fw_bytes"
  for i in $(seq 1 100); do printf '%03d=res/r%03d.bin\n' "$i" "$i"; done
} >Ulmora.ini
mkdir res
files=(fw.bin)
total=$fw_bytes
for i in $(seq 1 100); do
  size=$((1024 * (1 + (i * 37) % 256)))
  head -c "$size" /dev/urandom >"res/r$(printf %03d "$i").bin"
  files+=("res/r$(printf %03d "$i").bin")
  total=$((total + size))
done
echo "inputs: firmware $fw_bytes bytes, 100 resources, $total bytes in all"

# Milliseconds of processor time of one run on the bench core.
ms() { taskset -c "$core" "$proctime" "$@" || { echo "failed: $*" >&2; exit 1; }; }
run_fwmerge() { ms "$fwmerge"; }
run_cat() { ms -o cat.bin "$cat" "${files[@]}"; }
# The image is the firmware, the 4-byte count and 100 12-byte entries, then
# the resources: what cat wrote after the firmware.
check() {
  cmp -s -n "$fw_bytes" image.bin fw.bin || { echo "fwmerge's image does not start with the firmware" >&2; exit 1; }
  cmp -s <(tail -c +$((fw_bytes + 4 + 1200 + 1)) image.bin) <(tail -c +$((fw_bytes + 1)) cat.bin) ||
    { echo "fwmerge's resource bytes differ from cat's" >&2; exit 1; }
  [ "$(stat -c %s cat.bin)" -eq "$total" ] || { echo "cat wrote $(stat -c %s cat.bin) bytes, not $total" >&2; exit 1; }
}

run_fwmerge >/dev/null    # warm-up: both read the inputs once before the timing counts
run_cat >/dev/null
check

a_times=() b_times=() empty=()
for _ in $(seq 1 "$runs"); do
  a_times+=("$(run_fwmerge)")
  b_times+=("$(run_cat)")
  empty+=("$(ms /usr/bin/true)")
done
check

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
# "from MIN to MAX": the spread of one side's runs.
spread() { printf '%s\n' "$@" | sort -g | awk 'NR == 1 {lo = $1} {hi = $1} END {printf "from %.1f to %.1f", lo, hi}'; }
awk -v a="$(median "${a_times[@]}")" -v b="$(median "${b_times[@]}")" -v e="$(median "${empty[@]}")" \
  -v as="$(spread "${a_times[@]}")" -v bs="$(spread "${b_times[@]}")" -v n="$runs" -v core="$core" 'BEGIN {
  printf "fwmerge:       %.1f ms (runs %s)\n", a, as
  printf "cat:           %.1f ms (runs %s)\n", b, bs
  printf "empty process: %.1f ms\n", e
  printf "(processor time of whole processes, in turn on core %d, medians of %d runs)\n", core, n
  printf "ratio fwmerge/cat: %.2f (goal at most 1.5)\n", a / b
  if (b > e) printf "ratio less the empty process: %.2f\n", (a - e) / (b - e)
}'
