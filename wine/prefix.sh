#!/bin/sh
# prefix.sh PREFIX [VIDEO_MEMORY_MIB]
# Makes a 64-bit Wine prefix whose DXGI works with no display (renderer
# no3d), once: a prefix that is already complete is left as it is.
# VIDEO_MEMORY_MIB sets the dedicated video memory of Wine's one adapter.
set -eu
prefix=$1
video_memory_mib=${2:-}
ready=$prefix/.vramtap-ready
[ -f "$ready" ] && exit 0

export WINEPREFIX="$prefix" WINEDEBUG=-all WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY
rm -rf "$prefix"
mkdir -p "$prefix"
# mscoree and mshtml off: wineboot would offer to download Mono and Gecko.
WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1
key='HKCU\Software\Wine\Direct3D'
wine reg add "$key" /v renderer /d no3d /f >/dev/null 2>&1
if [ -n "$video_memory_mib" ]; then
    wine reg add "$key" /v VideoMemorySize /d "$video_memory_mib" /f >/dev/null 2>&1
fi
wineserver -w # the registry reaches the disk when the server exits
touch "$ready"
