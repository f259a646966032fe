#!/bin/sh
# Makes sure the build tools are present. On a Debian machine run as root the
# missing ones are installed with apt-get; elsewhere the exact command is printed.
#   tools/ensure-tools.sh        everything make test needs
#   tools/ensure-tools.sh run    only what the release host needs (make run)
set_="${1:-test}"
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
need ccache ccache
# The fastest linker Debian has for the Linux trees.
need mold mold
need libgtest-dev /usr/include/gtest/gtest.h
need libgmock-dev /usr/include/gmock/gmock.h
need libbenchmark-dev /usr/include/benchmark/benchmark.h
if [ "$set_" != run ]; then
    need clang clang++
    need libclang-rt-14-dev /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a
    need g++-mingw-w64-i686 i686-w64-mingw32-g++-posix
    need binutils-mingw-w64-i686 i686-w64-mingw32-objdump
    need g++-mingw-w64-x86-64-posix x86_64-w64-mingw32-g++-posix
    need wine64 /usr/lib/wine/wine64
fi
# The host surface draws text with FreeType and the DejaVu fonts and writes
# screenshots with libpng.
need libfreetype-dev /usr/include/freetype2/ft2build.h
need libpng-dev /usr/include/png.h
need fonts-dejavu-core /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
# A comma-decimal user locale for the toolkit start-up's locale test.
need locales /usr/sbin/locale-gen
need_locale=""
[ "$set_" = run ] || locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' || need_locale="de_DE.UTF-8"
if [ -n "$need_locale" ] && [ -z "$missing" ]; then
    if [ "$(id -u)" = "0" ]; then
        grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null || echo "de_DE.UTF-8 UTF-8" >>/etc/locale.gen
        locale-gen >/dev/null || { echo "locale-gen could not make de_DE.UTF-8" >&2; exit 1; }
    else
        echo "The locale de_DE.UTF-8 is missing. Make it with:" >&2
        echo "    sudo sh -c 'echo de_DE.UTF-8 UTF-8 >>/etc/locale.gen && locale-gen'" >&2
        exit 1
    fi
fi
[ -z "$missing" ] && exit 0

if [ "$(id -u)" = "0" ] && command -v apt-get >/dev/null 2>&1; then
    echo "installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >/dev/null && apt-get install -y -qq $missing >/dev/null || {
        echo "apt-get could not install:$missing" >&2
        exit 1
    }
    # The locale, now that its tools are there.
    [ -n "$need_locale" ] && exec sh "$0" "$set_"
    exit 0
fi
echo "Missing build tools. Install them with:" >&2
echo "    sudo apt-get install$missing" >&2
exit 1
