#!/bin/sh
# Builds vramtap and its benchmark, then runs the benchmark under Wine, once
# with the test double dxgi.dll and once with Wine's own:
#   bench/run.sh [i686|x86_64]
set -eu
cd "$(dirname "$0")/.."
arch=${1:-i686}

./scripts/setup.sh
cmake --preset "$arch" >/dev/null
cmake --build --preset "$arch" >/dev/null
ctest --preset "$arch" -R '^wine-prefixes$' >/dev/null # the tests' prefixes

prefixes=$PWD/build/$arch/wineprefix
bench=build/$arch/bin/vramtap-bench.exe
echo "vramtap-bench, $arch, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
WINEPREFIX=$prefixes/both WINEDLLOVERRIDES=dxgi=n ./cmake/wine-run.sh "$bench" double
WINEPREFIX=$prefixes/wine ./cmake/wine-run.sh "$bench" wine | tail -n +2
