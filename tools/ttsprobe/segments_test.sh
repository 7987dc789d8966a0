#!/bin/sh
# Runs "ttsprobe segments" over command texts (UTF-8) and compares the
# segments the normaliser sends over the built-in image with the expected
# ones: Chinese reading of numbers, times, units and years by our rule
# program, and English reading of times, ordinals and abbreviations.
# Usage: segments_test.sh TTSPROBE
set -eu
probe="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
check() {  # check LANG TEXT EXPECTED-SEGMENTS ("type text|" each)
    printf '%s' "$2" > "$dir/t"
    got=$("$probe" segments --cp 65001 --lang "$1" "$dir/t" | sed 1d | tr '\n' '|')
    if [ "$got" != "$3" ]; then
        echo "$1 '$2': got '$got', expected '$3'"
        fail=1
    fi
}
check zh '音量调到50%' '3 音量调到|3 百分之|7 50|'
check zh '温度25.5度, 0.5倍速' '3 温度|7 25.5|3 度|2 ，|2 　|7 0.5|3 倍速|'
check zh '拨打13912345678' '3 拨打|5 13912345678|'
check zh '定时7:05, 10:30, 8:00' '3 定时|12 7|3 点|12 05|3 分|2 ，|2 　|12 10|3 点|12 30|3 分|2 ，|2 　|12 8|3 点|'
check zh '跑步5km, 30min, 1.5h' '3 跑步|7 5|3 公里|2 ，|2 　|7 30|3 分钟|2 ，|2 　|7 1.5|3 小时|'
check zh '2008年, 第12首' '6 2008|3 年|2 ，|2 　|3 第|12 12|3 首|'
check zh '调到26℃' '3 调到|12 26|2 ℃|'
check zh '打开mp3' '3 打开|4 mp|12 3|'
check zh '拨打010-12345678' '3 拨打|5 010|2 －|5 12345678|'
check zh '3-5分钟' '12 3|3 到|12 5|3 分钟|'
check zh '2024.03.05' '6 2024|3 年|7 03|3 月|7 05|3 日|'
check zh '$5' '7 5|2 ＄|'
check en '7:30 pm' '4 seven|4 thirty|4 P|4 m|'
check en '7 am' '4 seven|4 A|4 m|'
check en '8:00' '4 eight|4 o'"'"'clock|'
check en '10:00 am' '4 ten|4 o'"'"'clock|4 A|4 m|'
check en 'seven o'"'"'clock' '4 seven|2 　|4 o'"'"'clock|'
check en '9:00-10:30' '4 from|4 nine|4 o'"'"'clock|4 to|4 ten|4 thirty|'
check en '50%' '4 fifty|4 percent|'
check en '$5' '4 five|4 dollars|'
check en '21st' '4 twenty|4 first|'
check en 'the 5' '4 the|4 fifth|'
check en '0.5' '4 nought|4 point|4 five|'
check en '13912345678' '4 one|4 three|4 nine|4 one|4 two|4 three|4 four|4 five|4 six|4 seven|4 eight|'
check en 'No. 5' '4 number|4 five|'
check en 'Co., Ltd.' '4 corporation|4 limited|'
# Bad input runs to its end.
check zh '' ''
check zh '[中' '2 ［|3 中|'
if "$probe" segments --cp 65001 --lang fr "$dir/t" >/dev/null 2>&1; then
    echo "reading language fr was accepted"
    fail=1
fi
exit $fail
