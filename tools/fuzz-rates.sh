#!/bin/sh
# Prints the table of a fuzz run: each target's inputs a second, inputs run
# and result, slowest first, and the targets under the rate a run needs to
# find anything in its few seconds.
#   tools/fuzz-rates.sh RATEDIR
dir="$1"
floor=1000
[ -d "$dir" ] || exit 0
echo "fuzz targets (inputs/s, inputs, result):"
cat "$dir"/*.txt 2>/dev/null | sort -t "$(printf '\t')" -k2,2n |
    awk -F '\t' -v floor=$floor '{
        mark = ($2 + 0 < floor) ? "  (under " floor "/s)" : ""
        printf "  %-26s %8d/s %10d  %s%s\n", $1, $2, $3, $4, mark
        if ($2 + 0 < floor) slow++
        n++
    } END { printf "  %d targets, %d under %d inputs/s\n", n, slow, floor }'
