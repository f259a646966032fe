#!/bin/sh
# Runs one libFuzzer target for a fixed time and notes how many inputs a
# second it ran, so that a run of every target can close with one table.
#   tools/fuzz-run.sh BINARY WORKDIR SECONDS RATEDIR [extra libFuzzer args] -- CORPUS...
# The first corpus folder receives what the run finds; the others are seeds.
bin="$1"; work="$2"; secs="$3"; rates="$4"; shift 4
name=$(basename "$bin")
extra=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do extra="$extra $1"; shift; done
[ "$1" = "--" ] && shift
mkdir -p "$work" "$rates"
for d in "$@"; do mkdir -p "$d"; done
out="$work/last-run.log"
cd "$work" || exit 1
# shellcheck disable=SC2086
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" "$bin" -max_total_time="$secs" -rss_limit_mb=2048 \
    -print_final_stats=1 $extra "$@" >"$out" 2>&1
rc=$?
cat "$out"
# libFuzzer's own figures: how many inputs ran and its average rate.
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out" | tail -n 1)
rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$out" | tail -n 1)
if [ $rc -eq 0 ]; then result=passed; else result="FAILED ($rc)"; fi
printf '%s\t%s\t%s\t%s\n' "$name" "${rate:-0}" "${runs:-0}" "$result" >"$rates/$name.txt"
exit $rc
