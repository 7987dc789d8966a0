#!/usr/bin/env bash
# Packs the example's resource file into the sample firmware with the built
# fwmerge, as Ulmora.ini in this directory says, and checks that the image
# was written. Usage: examples/fwmerge/run_fwmerge.sh BUILD_DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build="$(cd "$1" && pwd)"
cd "$(dirname "$0")"
out=../../build/examples/out
image="$out/firmware.bin"
mkdir -p "$out"
rm -f "$image"
if ! "$build/fwmerge/fwmerge"; then
  echo "fwmerge failed" >&2
  exit 1
fi
if [ ! -s "$image" ]; then
  echo "fwmerge wrote no image ($image)" >&2
  exit 1
fi
echo "fwmerge: wrote build/examples/out/firmware.bin ($(stat -c %s "$image") bytes)"
