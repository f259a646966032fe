#!/bin/sh
# Parses each library of a one-batch tree (QM_ONE_BATCH) as the single
# translation unit CMake writes for it: a name two files of one library both
# define at file scope stops it, whatever batches the unity trees form.
# Every library is parsed even after one fails, so a run lists every clash.
#   tools/one-batch.sh BUILD_DIR JOBS
dir="$1"; jobs="$2"
units=$(ninja -C "$dir" -t targets all | sed -n 's/^\([^:]*\/Unity\/unity_[0-9]*_cxx\.cxx\.o\(bj\)\{0,1\}\): .*/\1/p')
if [ -z "$units" ]; then
    echo "one-batch: no batches in $dir" >&2
    exit 1
fi
# shellcheck disable=SC2086
exec ninja -C "$dir" -j "$jobs" -k 0 $units
