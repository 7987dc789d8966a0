#!/usr/bin/env bash
# Times fwmerge against cat on the same bytes: a 64 MiB firmware and 100
# resource files (1 KiB to 256 KiB each) packed with the table behind the
# firmware, against `cat` of the firmware and the resources into one file.
# The two run in turn (fwmerge, cat, fwmerge, cat ...) after one warm-up
# each; prints the median wall time of each and their ratio.
# Not part of the tests. Usage: bench/fwmerge_vs_cat.sh BUILD_DIR [RUNS]
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [RUNS]" >&2; exit 2; }
fwmerge="$(cd "$1" && pwd)/fwmerge/fwmerge"
runs="${2:-15}"
[ -x "$fwmerge" ] || { echo "no fwmerge at $fwmerge: build first" >&2; exit 2; }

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

now_us() { local t=$EPOCHREALTIME; echo "${t/./}"; }
run_fwmerge() { "$fwmerge"; }
run_cat() { cat "${files[@]}" >cat.bin; }

run_fwmerge
run_cat
cmp -s <(tail -c +$((fw_bytes + 4 + 1200 + 1)) image.bin) <(tail -c +$((fw_bytes + 1)) cat.bin) ||
  { echo "fwmerge's resource bytes differ from cat's" >&2; exit 1; }

a_times=() b_times=()
for _ in $(seq 1 "$runs"); do
  t0=$(now_us); run_fwmerge; t1=$(now_us); run_cat; t2=$(now_us)
  a_times+=($((t1 - t0)))
  b_times+=($((t2 - t1)))
done

median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
a=$(median "${a_times[@]}")
b=$(median "${b_times[@]}")
pairs=()
for k in "${!a_times[@]}"; do pairs+=("$(awk -v x="${a_times[$k]}" -v y="${b_times[$k]}" 'BEGIN {printf "%.4f", x / y}')"); done
awk -v a="$a" -v b="$b" -v r="$(median "${pairs[@]}")" -v n="$runs" 'BEGIN {
  printf "fwmerge: median %.1f ms over %d runs\n", a / 1000, n
  printf "cat:     median %.1f ms over %d runs\n", b / 1000, n
  printf "ratio fwmerge/cat: %.2f (median of the pairwise ratios %.2f; goal at most 1.5)\n", a / b, r
}'
