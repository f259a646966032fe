#!/bin/sh
# usage: tools/pictures.sh BIN_DIR OUT_DIR [--all]
#
# Makes the pictures the README and the docs show, by running the very
# commands they show. A picture command is a line of a fenced code block in
# README.md or docs/*.md that starts with "build/release/bin/qmhost
# --screenshot" or "build/release/bin/qmgallery"; it runs with the program
# taken from BIN_DIR and its picture written to OUT_DIR under the file's own
# name.
#
# Without --all, only the commands whose picture is committed (the file is
# under docs/pictures/) run: `make pictures` makes those again. With --all
# every command runs, and the docs are checked against the programs: each
# scene a --help lists has a command in the docs, each scene the docs name is
# one the programs know, and each --help lists exactly the scenes its program
# dispatches on. The test tree runs it that way.
#
# Each run prints what it asked for and did not find ("miss: ..." lines: a
# scheme colour, border, font or resource string that fell back, or an image
# file found nowhere). A shipped game's schemes and images hold all of them,
# so a picture with a miss fails, unless the miss is on the allow-list below.
set -u

# Misses a picture shows on purpose, one a line: program, scene, the miss.
# - hud-icons: its icon "missing_sheet" names a sheet that is not there, to
#   show that the HUD leaves such an icon's slot empty.
allowed_misses='qmgallery hud-icons image "hud/no_such_sheet.tga"'


usage() {
    echo "usage: $0 BIN_DIR OUT_DIR [--all]" >&2
    exit 2
}
[ $# -ge 2 ] || usage
all=0
[ $# -ge 3 ] && { [ "$3" = "--all" ] && all=1 || usage; }

root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "$1" 2>/dev/null && pwd) || { echo "pictures: no folder $1" >&2; exit 2; }
mkdir -p "$2" && out=$(cd "$2" && pwd) || exit 2
cd "$root" || exit 2

work=$(mktemp -d "${TMPDIR:-/tmp}/qm_pictures.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT

# The commands, one a line, from the code blocks of the docs; a command
# shown twice runs once.
awk '/^[ \t]*```/ { fenced = !fenced; next }
     fenced { sub(/^[ \t]+/, ""); sub(/[ \t]+$/, "")
              if ($0 ~ /^build\/release\/bin\/(qmhost --screenshot|qmgallery) / && !seen[$0]++) print }' \
    README.md docs/*.md >"$work/commands"

failed=0
count=0
: >"$work/ran-scenes"
: >"$work/files"
while read -r line; do
    set -- $line
    program=${1##*/}
    shift
    args=""
    file=""
    scene=""
    while [ $# -gt 0 ]; do
        if [ "$1" = "--screenshot" ] && [ $# -ge 2 ]; then
            file=$2
            args="$args --screenshot $out/${2##*/}"
            shift 2
            continue
        fi
        [ "$1" = "--show" ] && [ $# -ge 2 ] && echo "$program $2" >>"$work/ran-scenes" && scene=$2
        args="$args $1"
        shift
    done
    if [ -z "$file" ]; then
        echo "pictures: no --screenshot FILE in: $line" >&2
        failed=1
        continue
    fi
    case "$file" in
    docs/pictures/*) ;;
    *) [ $all = 1 ] || continue ;;
    esac
    if grep -qx "${file##*/}" "$work/files"; then
        echo "pictures: two commands write ${file##*/}" >&2
        failed=1
    fi
    echo "${file##*/}" >>"$work/files"
    count=$((count + 1))
    # The words as the docs give them: no quoting is needed in any.
    if ! "$bin/$program" $args >"$work/log" 2>&1 || ! [ -s "$out/${file##*/}" ]; then
        echo "pictures: failed: $line" >&2
        cat "$work/log" >&2
        failed=1
    else
        tail -n 1 "$work/log"
        grep '^lookup misses: ' "$work/log"
        grep '^miss: ' "$work/log" | while read -r _ miss; do
            if printf '%s\n' "$allowed_misses" | grep -qxF "$program $scene $miss"; then
                echo "  miss (allowed): $miss"
            else
                echo "  miss: $miss"
                echo x >>"$work/missed"
            fi
        done
        if [ -e "$work/missed" ]; then
            echo "pictures: ${file##*/} has a lookup miss outside the allow-list: $line" >&2
            rm -f "$work/missed"
            failed=1
        fi
        grep -q '^lookup misses: ' "$work/log" ||
            { echo "pictures: ${file##*/}: the run printed no lookup misses line" >&2; failed=1; }
    fi
done <"$work/commands"

if [ $count = 0 ]; then
    echo "pictures: no picture commands in README.md or docs/*.md" >&2
    exit 1
fi
[ $all = 1 ] || exit $failed

# The scenes each --help lists: the lines of six spaces and a name.
help_scenes() {
    "$bin/$1" --help | sed -n 's/^      \([a-z0-9_-][a-z0-9_-]*\)  .*/\1/p' | sort
}
# The scenes the program dispatches on, from its message for a name it lacks.
known_scenes() {
    "$bin/$1" --show no-such-scene --screenshot "$work/none.png" |
        sed -n 's/.*(known: \(.*\))$/\1/p' | tr ',' '\n' | sed 's/^ *//' | sort
}
for program in qmhost qmgallery; do
    help_scenes $program >"$work/help-$program"
    known_scenes $program >"$work/known-$program"
    if ! [ -s "$work/help-$program" ] || ! cmp -s "$work/help-$program" "$work/known-$program"; then
        echo "pictures: $program --help does not list the scenes it knows:" >&2
        diff "$work/help-$program" "$work/known-$program" >&2
        failed=1
    fi
    for scene in $(cat "$work/help-$program"); do
        grep -qx "$program $scene" "$work/ran-scenes" ||
            { echo "pictures: no command in README.md or docs/*.md shows $program's scene $scene" >&2; failed=1; }
    done
done
# Every scene the text names is one the programs know (and so, above, runs).
grep -oh -- '--show [a-z0-9_-][a-z0-9_-]*' README.md docs/*.md | sort -u | while read -r _ scene; do
    if ! grep -qx "$scene" "$work/help-qmhost" "$work/help-qmgallery" 2>/dev/null; then
        echo "pictures: the docs name a scene \"$scene\" that neither program knows" >&2
        echo x >>"$work/unknown"
    fi
done
[ -e "$work/unknown" ] && failed=1
echo "pictures: $count commands run"
exit $failed
