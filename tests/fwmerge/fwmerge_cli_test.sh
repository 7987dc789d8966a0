#!/usr/bin/env bash
# Runs the fwmerge program as a user does, in a directory with ./Ulmora.ini:
# the exit code, what it prints, and the image's bytes read with od.
# Usage: fwmerge_cli_test.sh PATH_TO_FWMERGE
set -uo pipefail
fwmerge="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs fwmerge; sets rc, out (stdout) and err (stderr, as bytes in a file).
run() {
  "$fwmerge" >stdout.txt 2>stderr.txt
  rc=$?
  out="$(cat stdout.txt)"
}

# --- Success: the worked layout. Firmware of 16 bytes, table at 4096,
# resources of 10 and 6 bytes at 4096 + 4 + 24 = 4124 and 4134.
printf 'FIRMWARE-16BYTES' >fw.bin
printf '0123456789' >r1.bin
printf 'abcdef' >r2.bin
printf '[Info]\r\nNewFileName=out.bin\r\nFirmwareName=fw.bin\r\nResFileCount=2\r\nResStartAddr=4096\r\n[List]\r\n001=r1.bin\r\n002=r2.bin\r\n' >Ulmora.ini
run
[ "$rc" -eq 0 ] || fail "success: exit code $rc"
[ -z "$out" ] || fail "success: printed on stdout: $out"
[ ! -s stderr.txt ] || fail "success: printed on stderr: $(cat stderr.txt)"
[ "$(stat -c %s out.bin 2>/dev/null)" = "4140" ] || fail "success: image length $(stat -c %s out.bin 2>/dev/null), expected 4140"
table="$(od -An -tu4 -v -j4096 -N28 out.bin | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')"
[ "$table" = "2 1 4124 10 2 4134 6" ] || fail "success: table '$table'"
[ "$(od -An -c -v -N16 out.bin | tr -d ' \n')" = "FIRMWARE-16BYTES" ] || fail "success: firmware bytes"
[ "$(od -An -tu1 -v -j16 -N4080 out.bin | tr -s ' \n' '\n' | sort -u | tr -d '\n')" = "0" ] || fail "success: gap not zero"
[ "$(tail -c 16 out.bin)" = "0123456789abcdef" ] || fail "success: resource bytes"
[ "$(ls -A | sort | tr '\n' ' ')" = "Ulmora.ini fw.bin out.bin r1.bin r2.bin stderr.txt stdout.txt " ] ||
  fail "success: stray files: $(ls -A)"

# --- A missing resource: the message in GBK on stderr, exit 1, the older
# image untouched.
printf 'OLD' >out.bin
printf '[Info]\nNewFileName=out.bin\nFirmwareName=fw.bin\nResFileCount=2\nResStartAddr=4096\n[List]\n001=r1.bin\n002=res/r9.bin\n' >Ulmora.ini
run
[ "$rc" -eq 1 ] || fail "missing resource: exit code $rc"
# 资源读取失败，请检查文件"r9.bin"是否存在?
# then the system's reason with the whole path.
printf '\xD7\xCA\xD4\xB4\xB6\xC1\xC8\xA1\xCA\xA7\xB0\xDC\xA3\xAC\xC7\xEB\xBC\xEC\xB2\xE9\xCE\xC4\xBC\xFE"r9.bin"\xCA\xC7\xB7\xF1\xB4\xE6\xD4\xDA? Cannot open "res/r9.bin" for reading: No such file or directory\n' >expect.txt
cmp -s stderr.txt expect.txt || fail "missing resource: stderr $(od -An -c stderr.txt)"
[ "$(cat out.bin)" = "OLD" ] || fail "missing resource: older image changed"
rm -f out.bin

# --- A missing firmware: exit 1, no image.
printf '[Info]\nNewFileName=out.bin\nFirmwareName=fw/absent.bin\n' >Ulmora.ini
run
[ "$rc" -eq 1 ] || fail "missing firmware: exit code $rc"
# The warning on the missing ResStartAddr, then 固件读取失败,请检查文件"absent.bin"是否存在?
# and the system's reason.
printf 'Warning: ./Ulmora.ini sets no ResStartAddr in [Info]: the resource table goes to image offset 0, over the start of the firmware\n' >expect.txt
printf '\xB9\xCC\xBC\xFE\xB6\xC1\xC8\xA1\xCA\xA7\xB0\xDC,\xC7\xEB\xBC\xEC\xB2\xE9\xCE\xC4\xBC\xFE"absent.bin"\xCA\xC7\xB7\xF1\xB4\xE6\xD4\xDA? Cannot open "fw/absent.bin" for reading: No such file or directory\n' >>expect.txt
cmp -s stderr.txt expect.txt || fail "missing firmware: stderr $(od -An -c stderr.txt)"
[ ! -e out.bin ] || fail "missing firmware: image written"

# --- The image cannot be created: exit 1; the message, then the file and
# the system's reason.
printf '[Info]\nNewFileName=absent/out.bin\nFirmwareName=fw.bin\nResStartAddr=16\n' >Ulmora.ini
run
[ "$rc" -eq 1 ] || fail "image not created: exit code $rc"
# 新资源文件写入失败!
printf '\xD0\xC2\xD7\xCA\xD4\xB4\xCE\xC4\xBC\xFE\xD0\xB4\xC8\xEB\xCA\xA7\xB0\xDC! Cannot create "absent/out.bin": No such file or directory\n' >expect.txt
cmp -s stderr.txt expect.txt || fail "image not created: stderr $(od -An -c stderr.txt)"

# --- A layout that is written as asked but overwrites firmware bytes:
# exit 0, the image as before, a warning on standard error.
printf '[Info]\nNewFileName=out.bin\nFirmwareName=fw.bin\nResFileCount=1\nResStartAddr=8\n[List]\n001=r2.bin\n' >Ulmora.ini
run
[ "$rc" -eq 0 ] || fail "overlap: exit code $rc"
printf 'Warning: the resource table and resources (image offsets 8 to 30) overwrite 8 bytes of the firmware "fw.bin" (16 bytes)\n' >expect.txt
cmp -s stderr.txt expect.txt || fail "overlap: stderr $(cat stderr.txt)"
# FIRMWARE then the table {1, {1, 24, 6}} at 8, then abcdef.
[ "$(od -An -tu4 -v -j8 -N16 out.bin | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')" = "1 1 24 6" ] || fail "overlap: table"
[ "$(head -c 8 out.bin)$(tail -c 6 out.bin)" = "FIRMWAREabcdef" ] || fail "overlap: bytes"
rm -f out.bin

# --- The image would be the firmware: refused, firmware intact.
printf '[Info]\nNewFileName=fw.bin\nFirmwareName=fw.bin\n' >Ulmora.ini
run
[ "$rc" -eq 1 ] || fail "image is firmware: exit code $rc"
grep -q 'is the firmware file' stderr.txt || fail "image is firmware: stderr $(cat stderr.txt)"
[ "$(cat fw.bin)" = "FIRMWARE-16BYTES" ] || fail "image is firmware: firmware changed"

# --- Files that exist but cannot be read: the message without the question
# whether the file exists, then the system's reason; the older image stays.
mkdir -p adir
printf 'OLD' >out.bin
for c in "firmware|FirmwareName=adir|\xB9\xCC\xBC\xFE" "resource|FirmwareName=fw.bin|\xD7\xCA\xD4\xB4"; do
  IFS='|' read -r what fwline head <<<"$c"
  printf '[Info]\nNewFileName=out.bin\n%s\nResFileCount=1\nResStartAddr=16\n[List]\n001=adir\n' "$fwline" >Ulmora.ini
  run
  [ "$rc" -eq 1 ] || fail "unreadable $what: exit code $rc"
  # 固件读取失败 / 资源读取失败
  printf "$head"'\xB6\xC1\xC8\xA1\xCA\xA7\xB0\xDC Cannot open "adir" for reading: Is a directory\n' >expect.txt
  cmp -s stderr.txt expect.txt || fail "unreadable $what: stderr $(od -An -c stderr.txt)"
  [ "$(cat out.bin)" = "OLD" ] || fail "unreadable $what: older image changed"
done

# --- A resource that is the image itself: refused, the older image stays.
printf '[Info]\nNewFileName=out.bin\nFirmwareName=fw.bin\nResFileCount=2\nResStartAddr=16\n[List]\n001=r1.bin\n002=./out.bin\n' >Ulmora.ini
run
[ "$rc" -eq 1 ] || fail "resource is the image: exit code $rc"
printf 'Error: resource 002 "./out.bin" is the image "out.bin" itself; an image cannot hold itself\n' >expect.txt
cmp -s stderr.txt expect.txt || fail "resource is the image: stderr $(cat stderr.txt)"
[ "$(cat out.bin)" = "OLD" ] || fail "resource is the image: older image changed"

# --- Arguments: fwmerge takes none. --help and -h print the usage (naming
# Ulmora.ini and the image) and exit 0; anything else prints it and exits 2.
# In no case is the image written.
printf '[Info]\nNewFileName=out.bin\nFirmwareName=fw.bin\nResStartAddr=16\n' >Ulmora.ini
for c in "--help|0|stdout.txt" "-h|0|stdout.txt" "other.ini|2|stderr.txt" "--help x|2|stderr.txt" "-x|2|stderr.txt"; do
  IFS='|' read -r args want where <<<"$c"
  # shellcheck disable=SC2086
  "$fwmerge" $args >stdout.txt 2>stderr.txt
  rc=$?
  [ "$rc" -eq "$want" ] || fail "arguments '$args': exit code $rc, expected $want"
  grep -q '^usage: fwmerge' "$where" || fail "arguments '$args': no usage in $where"
  grep -q 'Ulmora.ini' "$where" && grep -q 'NewFileName' "$where" || fail "arguments '$args': usage names no settings"
  [ "$(cat out.bin)" = "OLD" ] || fail "arguments '$args': image written"
done
grep -q 'unexpected argument "-x"' stderr.txt || fail "arguments: the argument is not named: $(cat stderr.txt)"

# Waits up to 5 s for fwmerge's temporary image of out.bin to appear.
wait_for_temporary() {
  for _ in $(seq 100); do
    [ -n "$(ls -A | grep '^\.~out\.bin')" ] && return
    sleep 0.05
  done
}

# --- Stopped while it writes (SIGTERM, SIGHUP): no temporary image
# is left, the older image stays. A FIFO as the firmware holds fwmerge after
# it has created the temporary image.
mkfifo fifo.bin
printf '[Info]\nNewFileName=out.bin\nFirmwareName=fifo.bin\nResStartAddr=16\n' >Ulmora.ini
# (A background job of a script starts with SIGINT ignored, so Ctrl-C is
# tested in the platform tests.)
for sig in TERM HUP; do
  "$fwmerge" >stdout.txt 2>stderr.txt &
  pid=$!
  wait_for_temporary
  [ -n "$(ls -A | grep '^\.~out\.bin')" ] || fail "SIG$sig: no temporary image while it runs"
  kill -s "$sig" "$pid"
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$pid" 2>/dev/null && { fail "SIG$sig: fwmerge still runs"; kill -s KILL "$pid"; }
  wait "$pid"
  rc=$?
  [ "$rc" -gt 128 ] || fail "SIG$sig: exit code $rc, expected death by the signal"
  [ "$(ls -A | grep -c '^\.~')" = "0" ] || fail "SIG$sig: temporary image left: $(ls -A)"
  [ "$(cat out.bin)" = "OLD" ] || fail "SIG$sig: older image changed"
done
rm -f fifo.bin out.bin

# --- Killed outright (SIGKILL) while it writes: its temporary image stays,
# and the next run removes it, as its process is gone. A temporary image
# of a process that lives (this shell) and files of other names stay.
mkfifo fifo.bin
printf '[Info]\nNewFileName=out.bin\nFirmwareName=fifo.bin\nResStartAddr=16\n' >Ulmora.ini
"$fwmerge" >stdout.txt 2>stderr.txt &
pid=$!
wait_for_temporary
kill -s KILL "$pid"
wait "$pid" 2>/dev/null
left="$(ls -A | grep '^\.~out\.bin' | tr '\n' ' ')"
[ "$left" = ".~out.bin.$pid.0.tmp " ] || fail "SIGKILL: temporary image '$left', expected .~out.bin.$pid.0.tmp"
printf 'live' >".~out.bin.$$.0.tmp"
printf 'other' >".~fw.bin.$pid.0.tmp"
rm -f fifo.bin
printf '[Info]\nNewFileName=out.bin\nFirmwareName=fw.bin\nResStartAddr=16\n' >Ulmora.ini
run
[ "$rc" -eq 0 ] || fail "after SIGKILL: exit code $rc: $(cat stderr.txt)"
[ ! -e ".~out.bin.$pid.0.tmp" ] || fail "after SIGKILL: the dead process's temporary image stays"
[ "$(cat ".~out.bin.$$.0.tmp" 2>/dev/null)" = "live" ] || fail "after SIGKILL: a live process's file was removed"
[ "$(cat ".~fw.bin.$pid.0.tmp" 2>/dev/null)" = "other" ] || fail "after SIGKILL: another target's file was removed"
rm -f ".~out.bin.$$.0.tmp" ".~fw.bin.$pid.0.tmp" out.bin

# --- Names from Ulmora.ini in UTF-8 go out in GBK, as the rest of the
# message: 固件读取失败,请检查文件"缺.bin"是否存在? and the reason naming 固件/缺.bin.
printf '[Info]\nNewFileName=out.bin\nFirmwareName=\xE5\x9B\xBA\xE4\xBB\xB6/\xE7\xBC\xBA.bin\nResStartAddr=16\n' >Ulmora.ini
run
[ "$rc" -eq 1 ] || fail "UTF-8 name: exit code $rc"
printf '\xB9\xCC\xBC\xFE\xB6\xC1\xC8\xA1\xCA\xA7\xB0\xDC,\xC7\xEB\xBC\xEC\xB2\xE9\xCE\xC4\xBC\xFE"\xC8\xB1.bin"\xCA\xC7\xB7\xF1\xB4\xE6\xD4\xDA? Cannot open "\xB9\xCC\xBC\xFE/\xC8\xB1.bin" for reading: No such file or directory\n' >expect.txt
cmp -s stderr.txt expect.txt || fail "UTF-8 name: stderr $(od -An -c stderr.txt)"
iconv -f GBK -t UTF-8 stderr.txt >/dev/null 2>&1 || fail "UTF-8 name: stderr is no GBK text"

# --- A write error names the image in GBK too (the process's file size
# limit stands in for a full disk): 输出.bin.
head -c 4096 /dev/zero >big.bin
printf '[Info]\nNewFileName=\xE8\xBE\x93\xE5\x87\xBA.bin\nFirmwareName=big.bin\nResStartAddr=16\n' >Ulmora.ini
(ulimit -f 2; trap '' XFSZ; "$fwmerge" >stdout.txt 2>stderr.txt)
rc=$?
[ "$rc" -eq 1 ] || fail "write error: exit code $rc"
LC_ALL=C grep -qF "$(printf '"\xCA\xE4\xB3\xF6.bin"')" stderr.txt || fail "write error: the image is not named in GBK: $(od -An -c stderr.txt)"
iconv -f GBK -t UTF-8 stderr.txt >/dev/null 2>&1 || fail "write error: stderr is no GBK text"
[ "$(ls -A | grep -c '\.bin$')" = "4" ] || fail "write error: files $(ls -A)"
rm -f big.bin

# --- No settings file: exit 1 with a message naming it.
rm -f Ulmora.ini
run
[ "$rc" -eq 1 ] || fail "no settings: exit code $rc"
grep -q '^Cannot open "./Ulmora.ini" for reading: ' stderr.txt || fail "no settings: stderr $(cat stderr.txt)"

[ "$(ls -A | grep -c '^\.~')" = "0" ] || fail "temporary files left: $(ls -A)"
if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "fwmerge command line: all checks passed"
