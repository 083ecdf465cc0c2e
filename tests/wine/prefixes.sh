#!/bin/sh
# prefixes.sh ROOT SYSDIR BOTH LEGACY NONE
#
# Makes the test prefixes under ROOT, once, and puts the latest build of each
# test double in place on every run:
#   ROOT/wine    Wine's own dxgi, headless (renderer no3d), VideoMemorySize set
#   ROOT/both    the double BOTH as SYSDIR/dxgi.dll (both creation entry points)
#   ROOT/legacy  the double LEGACY (CreateDXGIFactory only)
#   ROOT/none    the double NONE (neither)
# A prefix is 1.3 GB, so the double prefixes are hard-linked copies of
# ROOT/wine that own only their registry and their dxgi.dll.
set -eu
root=$1 sysdir=$2
shift 2

video_memory_mib=3000
base=$root/wine
ready=$base/.vramtap-ready

export WINEDEBUG=-all WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY

if [ ! -f "$ready" ]; then
    rm -rf "$root"
    mkdir -p "$root"
    # mscoree and mshtml off: wineboot would offer to download Mono and Gecko.
    WINEPREFIX=$base WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1
    key='HKCU\Software\Wine\Direct3D'
    WINEPREFIX=$base wine reg add "$key" /v renderer /d no3d /f >/dev/null 2>&1
    WINEPREFIX=$base wine reg add "$key" /v VideoMemorySize /d $video_memory_mib /f >/dev/null 2>&1
    WINEPREFIX=$base wineserver -w # the registry reaches the disk when the server exits
    touch "$ready"
fi

for variant in both legacy none; do
    double=$1
    shift
    prefix=$root/$variant
    if [ ! -d "$prefix" ]; then
        cp -al "$base" "$prefix.tmp"
        for file in "$prefix.tmp"/*.reg; do
            cp --remove-destination "$base/${file##*/}" "$file"
        done
        mv "$prefix.tmp" "$prefix"
    fi
    cp --remove-destination "$double" "$prefix/drive_c/windows/$sysdir/dxgi.dll"
done
