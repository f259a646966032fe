#!/bin/sh
# Each module DLL must export exactly one function, CreateInterface,
# undecorated, and import only Windows system DLLs and our platform libraries.
set -e
dir="${1:-build/win32/bin}"
for dll in client.dll screenfx.dll plinth.dll trellis.dll; do
    [ -f "$dir/$dll" ] || { echo "export check: $dir/$dll was not built" >&2; exit 1; }
done
system_dlls='kernel32|user32|gdi32|msvcrt|advapi32|ole32|oleaut32|shell32|winmm|ws2_32'

# check_module <dll> <our platform libraries it may import, as a regex alternation>
check_module() {
    exports=$(i686-w64-mingw32-objdump -p "$dir/$1" |
        sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p')
    if [ "$exports" != "CreateInterface" ]; then
        echo "export check: $1 exports [$exports], expected exactly [CreateInterface]" >&2
        exit 1
    fi
    bad=$(i686-w64-mingw32-objdump -p "$dir/$1" | sed -n 's/^[[:space:]]*DLL Name: //p' |
        grep -v -i -E "^($system_dlls|$2)\.dll$" || true)
    if [ -n "$bad" ]; then
        echo "export check: $1 imports unexpected DLLs: $bad" >&2
        exit 1
    fi
}

check_module client.dll 'plinth|trellis'
# The screen-shader module reaches only plinth: the console and key-value
# services of trellis are the client's.
check_module screenfx.dll 'plinth'
echo "export check: client.dll and screenfx.dll export exactly CreateInterface; plinth.dll and trellis.dll built"
