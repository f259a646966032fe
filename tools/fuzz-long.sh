#!/bin/sh
# A long fuzzing campaign: every target for SECONDS, JOBS at a time. What a
# target finds (crashes, leaks, hangs) is kept under FINDINGS/<target>; the
# inputs that reached new code are merged into CORPUS/<target>, which later
# campaigns start from as well as the seeds in the sources.
#   tools/fuzz-long.sh BINDIR SEEDROOT SECONDS JOBS FINDINGS CORPUS
if [ "$1" = "--one" ]; then
    # One target; the campaign runs this for each, JOBS at a time.
    bin="$2"; seedroot="$3"; secs="$4"; findings="$5"; corpus="$6"; work="$7"
    name=$(basename "$bin"); short=${name#fuzz_}
    mkdir -p "$findings/$short" "$corpus/$short"
    rm -rf "$work/$short/new"
    # An input that runs 30 s is a hang worth keeping, not a slow case.
    sh "$(dirname "$0")/fuzz-run.sh" "$bin" "$work/$short" "$secs" "$work/rates" \
        -timeout=30 "-artifact_prefix=$findings/$short/" -- \
        "$work/$short/new" "$corpus/$short" "$seedroot/$short" >/dev/null 2>&1
    # Keep only what reaches code the kept corpus does not.
    "$bin" -merge=1 "$corpus/$short" "$work/$short/new" >"$work/$short/merge.log" 2>&1
    echo "  $name: $(ls "$corpus/$short" | wc -l) corpus inputs, $(ls "$findings/$short" | wc -l) findings"
    exit 0
fi
bindir=$(cd "$1" && pwd); seedroot=$(cd "$2" && pwd); secs="$3"; jobs="$4"
mkdir -p "$5" "$6" "$bindir/../long"
findings=$(cd "$5" && pwd); corpus=$(cd "$6" && pwd); work=$(cd "$bindir/../long" && pwd)
self="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
rm -rf "$work/rates"
echo "fuzzing every target for $secs s, $jobs at a time; findings in $findings, corpus in $corpus"
ls "$bindir"/fuzz_* | xargs -P "$jobs" -I{} sh "$self" --one {} "$seedroot" "$secs" "$findings" "$corpus" "$work"
sh "$(dirname "$self")/fuzz-rates.sh" "$work/rates"
found=0
for d in "$findings"/*; do
    n=$(ls "$d" 2>/dev/null | wc -l)
    [ "$n" -gt 0 ] || continue
    found=$((found + n))
    echo "findings of fuzz_$(basename "$d"):"
    ls "$d" | sed 's/^/  /'
done
echo "$found findings"
[ "$found" -eq 0 ]
