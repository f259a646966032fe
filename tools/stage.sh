#!/bin/sh
# Runs one stage of a make goal and notes its wall time, so that the goal can
# close with a table of where its time went.
#   tools/stage.sh LOG "stage name" command [args...]   run and note a stage
#   tools/stage.sh LOG --start                          begin a new table
#   tools/stage.sh LOG --table                          print the table and the total
log="$1"; shift
case "$1" in
--start)
    mkdir -p "$(dirname "$log")"
    date +%s >"$log.start"
    : >"$log"
    exit 0 ;;
--table)
    [ -f "$log" ] || exit 0
    start=$(cat "$log.start" 2>/dev/null || date +%s)
    total=$(( $(date +%s) - start ))
    echo "stage times:"
    awk -F '\t' '{ printf "  %-34s %5d s  %s\n", $1, $2, $3 }' "$log"
    printf "  %-34s %5d s  (%d min %02d s)\n" "total" "$total" $((total / 60)) $((total % 60))
    exit 0 ;;
esac
name="$1"; shift
mkdir -p "$(dirname "$log")"
begin=$(date +%s)
"$@"
rc=$?
secs=$(( $(date +%s) - begin ))
if [ $rc -eq 0 ]; then
    printf '%s\t%s\t\n' "$name" "$secs" >>"$log"
else
    printf '%s\t%s\tFAILED (exit %s)\n' "$name" "$secs" "$rc" >>"$log"
    sh "$0" "$log" --table
fi
exit $rc
