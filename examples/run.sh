#!/usr/bin/env bash
# Builds resforge and fwmerge, then builds the samples in examples/ for real:
# the command-word files of examples/ with a dictionary on the full generated
# model, and examples/wordmodel/ with a whole-word model; then packs the
# resource file into a firmware image with fwmerge; last, examples/plain/:
# plain Chinese command words read by the front end, without a dictionary. Everything generated goes
# under build/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
tools/deps.sh

bld=build/release
jobs="$(nproc 2>/dev/null || echo 2)"
cmake -S . -B "$bld" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$bld" -j "$jobs" --target resforge fwmerge
resforge="$root/$bld/resforge/resforge"

# Runs resforge from a sample's directory; shows its GBK console in UTF-8
# and stops the script when the build fails.
build_sample() {
  local dir="$1" out="$2"
  shift 2
  set +e
  (cd "$dir" && "$resforge" "$@" </dev/null) >"$out/resforge.log"
  local rc=$?
  set -e
  iconv -f GBK -t UTF-8 "$out/resforge.log" || cat "$out/resforge.log"
  echo
  if [ "$rc" -ne 0 ]; then
    echo "resforge failed on $dir (exit $rc)"
    exit 1
  fi
  for f in vqResource.vrf g_pGrmResBuf.c; do
    [ -s "$out/$f" ] || { echo "resforge wrote no $out/$f"; exit 1; }
  done
  echo "resforge built $out/vqResource.vrf and $out/g_pGrmResBuf.c"
}

# 1. Dictionary build of examples/ on the full generated model.
model=build/examples/model
out=build/examples/out
rm -rf "$model" "$out"
mkdir -p "$model" "$out"
python3 tools/genmodel.py --full "$model"
build_sample examples "$out" -InputDir "$root/$model" -OutputDir "$root/$out" \
  -Configuration config.txt -Dictionary dict.txt -KernelParamConfig kp.txt

# 2. Whole-word build of examples/wordmodel/.
wmodel=build/examples/wordmodel/model
wout=build/examples/wordmodel/out
rm -rf "$wmodel" "$wout"
mkdir -p "$wmodel" "$wout"
python3 tools/genmodel.py --desc examples/wordmodel/model.json "$wmodel"
build_sample examples/wordmodel "$wout" -InputDir "$root/$wmodel" -OutputDir "$root/$wout" \
  -Configuration config.txt -bWordModel 1

# 3. Pack the resource file into the sample firmware (examples/fwmerge/Ulmora.ini).
examples/fwmerge/run_fwmerge.sh "$root/$bld"

# 4. Plain Chinese command words, read by the text front end (no dictionary).
pout=build/examples/plain/out
rm -rf "$pout"
mkdir -p "$pout"
build_sample examples/plain "$pout" -InputDir "$root/$model" -OutputDir "$root/$pout" \
  -Configuration config.txt -KernelParamConfig kp.txt

# 5. GML samples (examples/gml/: home and car radio in GBK, Big5, UTF-8 with
# a byte-order mark and UTF-16LE) compiled through the engine with gmlc over
# the full model's state tree "vqStateTree.vrf" and the built-in "vqNumb.vrf",
# "vqFM.vrf" and "vqAM.vrf" the radio scenes use, all made by engineres.
cmake --build "$bld" -j "$jobs" --target gmlc engineres
gres=build/examples/engine
gout=build/examples/gml
rm -rf "$gres" "$gout"
mkdir -p "$gres" "$gout"
"$bld/tools/engineres" -InputDir "$root/$model" -OutputDir "$root/$gres" | iconv -f GBK -t UTF-8 | tail -4
for f in examples/gml/*.gml; do
  echo "gmlc $f"
  "$bld/tools/gmlc" -ResDir "$gres" -OutputDir "$gout" "$f"
done
