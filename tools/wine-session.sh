#!/bin/sh
# Runs the host's default session as a 64-bit Windows program under wine and
# compares its report with the same session run on Linux. Lines that name a
# file path may differ (the two systems spell paths differently); every other
# line must be the same, or the differing lines are printed and the check fails.
#   tools/wine-session.sh [WINDOWS_BIN_DIR] [LINUX_BIN_DIR]
set -u
win_bin="${1:-build/win64/bin}"
linux_bin="${2:-build/test/bin}"

wine=""
for w in /usr/lib/wine/wine64 wine64 wine; do
    if command -v "$w" >/dev/null 2>&1; then wine="$w"; break; fi
done
[ -n "$wine" ] || { echo "wine session: wine64 is not installed" >&2; exit 1; }
for f in "$win_bin/qmhost.exe" "$linux_bin/qmhost"; do
    [ -f "$f" ] || { echo "wine session: $f was not built" >&2; exit 1; }
done

tree=$(cd "$win_bin/.." && pwd)
work="$tree/session"
mkdir -p "$work"
# A prefix of our own inside the build folder, wine's debug output off, and
# no offer to install the .NET and HTML runtimes a console program never uses.
export WINEPREFIX="$tree/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# The first start makes the prefix; its own messages are not the session's.
[ -d "$WINEPREFIX" ] || "$wine" wineboot --init >/dev/null 2>&1

# Reports and messages are compared apart: how the two streams interleave
# depends on each C library's buffering, not on the module.
"$linux_bin/qmhost" >"$work/linux.out" 2>"$work/linux.err"
linux_rc=$?
"$wine" "$win_bin/qmhost.exe" >"$work/windows.out" 2>"$work/windows.err"
win_rc=$?

# An absolute path: a drive letter and a separator, or a word that starts
# with a slash.
paths='[A-Za-z]:[\\/]|(^|[ "'"'"'(])/[^ ]'
for side in linux windows; do
    # A Windows program ends its lines with CR LF.
    for stream in out err; do
        tr -d '\r' <"$work/$side.$stream" | grep -v -E "$paths" >"$work/$side.$stream.cmp"
    done
    cat "$work/$side.out.cmp" "$work/$side.err.cmp" >"$work/$side.cmp"
done

status=0
if ! grep -q "session finished: ok" "$work/windows.out"; then
    echo "wine session: the Windows session did not finish ok (exit code $win_rc); its last lines:" >&2
    tail -n 20 "$work/windows.out" "$work/windows.err" >&2
    status=1
fi
if ! grep -q "session finished: ok" "$work/linux.out"; then
    echo "wine session: the Linux session did not finish ok (exit code $linux_rc)" >&2
    status=1
fi
if ! diff -u --label linux --label windows "$work/linux.cmp" "$work/windows.cmp" >"$work/report.diff"; then
    echo "wine session: the Windows report differs from the Linux one:" >&2
    tail -n +3 "$work/report.diff" | grep -E '^[-+]' | head -n 60 >&2
    status=1
fi
[ $status -eq 0 ] && echo "wine session: the 64-bit Windows session finished ok, its report the same as on Linux ($(wc -l <"$work/linux.cmp") lines compared)"
exit $status
