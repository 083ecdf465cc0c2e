#!/bin/sh
# Installs what is missing, builds vramtap and runs vramtap-query under Wine
# with a headless DXGI:
#   scripts/run.sh [i686|x86_64|i686-clang|x86_64-clang] [vramtap-query options]
set -eu
cd "$(dirname "$0")/.."
preset=x86_64
case "${1:-}" in
    i686|x86_64|i686-clang|x86_64-clang) preset=$1; shift ;;
esac

./scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target vramtap-query

prefix=$PWD/build/wineprefix-run
if [ ! -f "$prefix/.vramtap-ready" ]; then
    echo "run: making a headless Wine prefix in $prefix (once, about 15 s)"
    ./wine/prefix.sh "$prefix"
fi
WINEPREFIX=$prefix ./wine/run.sh "build/$preset/bin/vramtap-query.exe" "$@"
