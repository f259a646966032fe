#!/bin/sh
# client.dll must export exactly one function, CreateInterface, undecorated.
set -e
dir="${1:-build/win32/bin}"
for dll in client.dll plinth.dll trellis.dll; do
    [ -f "$dir/$dll" ] || { echo "export check: $dir/$dll was not built" >&2; exit 1; }
done
exports=$(i686-w64-mingw32-objdump -p "$dir/client.dll" |
    sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p')
if [ "$exports" != "CreateInterface" ]; then
    echo "export check: client.dll exports [$exports], expected exactly [CreateInterface]" >&2
    exit 1
fi
# Imports may name only Windows system DLLs and our own platform libraries.
bad=$(i686-w64-mingw32-objdump -p "$dir/client.dll" | sed -n 's/^[[:space:]]*DLL Name: //p' |
    grep -v -i -E '^(kernel32|user32|msvcrt|advapi32|ole32|oleaut32|shell32|winmm|ws2_32|plinth|trellis)\.dll$' || true)
if [ -n "$bad" ]; then
    echo "export check: client.dll imports unexpected DLLs: $bad" >&2
    exit 1
fi
echo "export check: client.dll exports exactly CreateInterface; plinth.dll and trellis.dll built"
