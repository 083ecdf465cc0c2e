#!/bin/sh
# Installs what is missing, builds vramtap and runs vramtap-query under Wine
# with a headless DXGI:  scripts/run.sh [i686|x86_64] [vramtap-query options]
set -eu
cd "$(dirname "$0")/.."
arch=x86_64
case "${1:-}" in
    i686|x86_64) arch=$1; shift ;;
esac

./scripts/setup.sh
cmake --preset "$arch" >/dev/null
cmake --build --preset "$arch" --target vramtap-query

prefix=$PWD/build/wineprefix-run
if [ ! -f "$prefix/.vramtap-ready" ]; then
    echo "run: making a headless Wine prefix in $prefix (once, about 15 s)"
    ./cmake/wine-prefix.sh "$prefix"
fi
WINEPREFIX=$prefix ./cmake/wine-run.sh "build/$arch/bin/vramtap-query.exe" "$@"
