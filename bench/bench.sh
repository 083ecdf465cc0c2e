#!/bin/sh
# Builds vramtap and its benchmark, then runs the benchmark under Wine, once
# with the test double dxgi.dll and once with Wine's own:
#   bench/bench.sh [i686|x86_64|i686-clang|x86_64-clang]
set -eu
cd "$(dirname "$0")/.."
preset=${1:-i686}

./scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" >/dev/null
ctest --preset "$preset" -R '^wine-prefixes$' >/dev/null # the tests' prefixes

prefixes=$PWD/build/$preset/wineprefix
bench=build/$preset/bin/vramtap-bench.exe
echo "vramtap-bench, $preset, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
WINEPREFIX=$prefixes/both WINEDLLOVERRIDES=dxgi=n ./wine/emulator.sh "$bench" double
WINEPREFIX=$prefixes/wine ./wine/emulator.sh "$bench" wine | tail -n +2
