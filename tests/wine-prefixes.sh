#!/bin/sh
# wine-prefixes.sh ROOT VIDEO_MEMORY_MIB SYSDIR BCRYPTPRIMITIVES BOTH LEGACY NONE
#
# Makes the test prefixes under ROOT, once, and puts the latest build of each
# test double in place on every run, and in every prefix the test-only
# BCRYPTPRIMITIVES as SYSDIR/bcryptprimitives.dll, whose ProcessPrng Wine 8
# lacks and the runtime of Go 1.21 and later needs before main:
#   ROOT/wine    Wine's own dxgi, headless, VIDEO_MEMORY_MIB of video memory
#   ROOT/both    the double BOTH as SYSDIR/dxgi.dll (both creation entry points)
#   ROOT/legacy  the double LEGACY (CreateDXGIFactory only)
#   ROOT/none    the double NONE (neither)
#   ROOT/win7    the double BOTH, in a prefix that reports Windows 7
# Wine 8 makes prefixes that report Windows 7; all but the last report
# Windows 10, as the kernel statistics that the library reads need.
# A prefix is over a gigabyte, so the double prefixes are hard-linked copies
# of ROOT/wine that own only their registry and the DLLs put there.
set -eu
root=$1 video_memory_mib=$2 sysdir=$3 bcryptprimitives=$4
shift 4
base=$root/wine

# Sets a prefix's Windows version. Its processes see the version that their
# wineserver started with, so the server is let go after the change.
windows_version() {
    WINEPREFIX=$1 WINEDEBUG=-all wine winecfg -v "$2" >/dev/null 2>&1
    WINEPREFIX=$1 wineserver -w
}

if [ ! -f "$base/.vramtap-win10" ]; then
    rm -rf "$root"
    "$(dirname "$0")/../wine/prefix.sh" "$base" "$video_memory_mib"
    windows_version "$base" win10
    touch "$base/.vramtap-win10"
fi

both=$1
for variant in both legacy none win7; do
    if [ "$variant" = win7 ]; then
        double=$both
    else
        double=$1
        shift
    fi
    prefix=$root/$variant
    if [ ! -d "$prefix" ]; then
        cp -al "$base" "$prefix.tmp"
        for file in "$prefix.tmp"/*.reg; do
            cp --remove-destination "$base/${file##*/}" "$file"
        done
        [ "$variant" != win7 ] || windows_version "$prefix.tmp" win7
        mv "$prefix.tmp" "$prefix"
    fi
    cp --remove-destination "$double" "$prefix/drive_c/windows/$sysdir/dxgi.dll"
done
for prefix in "$base" "$root/both" "$root/legacy" "$root/none" "$root/win7"; do
    cp --remove-destination "$bcryptprimitives" "$prefix/drive_c/windows/$sysdir/bcryptprimitives.dll"
done
