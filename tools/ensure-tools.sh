#!/bin/sh
# Makes sure the build tools are present. On a Debian machine run as root the
# missing ones are installed with apt-get; elsewhere the exact command is printed.
missing=""
need() { # need <package> <file-or-command>
    case "$2" in
        /*) [ -e "$2" ] || missing="$missing $1" ;;
        *) command -v "$2" >/dev/null 2>&1 || missing="$missing $1" ;;
    esac
}
need cmake cmake
need ninja-build ninja
need g++ g++
need clang clang++
need libclang-rt-14-dev /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a
need ccache ccache
need libgtest-dev /usr/include/gtest/gtest.h
need libgmock-dev /usr/include/gmock/gmock.h
need libbenchmark-dev /usr/include/benchmark/benchmark.h
need g++-mingw-w64-i686 i686-w64-mingw32-g++-posix
need binutils-mingw-w64-i686 i686-w64-mingw32-objdump
need g++-mingw-w64-x86-64-posix x86_64-w64-mingw32-g++-posix
need wine64 /usr/lib/wine/wine64
# The host surface draws text with FreeType and the DejaVu fonts and writes
# screenshots with libpng.
need libfreetype-dev /usr/include/freetype2/ft2build.h
need libpng-dev /usr/include/png.h
need fonts-dejavu-core /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
[ -z "$missing" ] && exit 0

if [ "$(id -u)" = "0" ] && command -v apt-get >/dev/null 2>&1; then
    echo "installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >/dev/null && apt-get install -y -qq $missing >/dev/null || {
        echo "apt-get could not install:$missing" >&2
        exit 1
    }
    exit 0
fi
echo "Missing build tools. Install them with:" >&2
echo "    sudo apt-get install$missing" >&2
exit 1
