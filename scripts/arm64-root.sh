#!/bin/sh
# Makes the Debian 12 arm64 root whose Wine runs the ARM64 build's tests,
# through qemu-user, once; later runs find it ready and reuse it:
#   scripts/arm64-root.sh
# The root lives in $ARM64_WINE_ROOT, by default /var/cache/vramtap/arm64-root
# (the ARM64 toolchain file has the same default). Exits 0 when the root is
# ready, 3 when this machine cannot run it (one line on stderr says why), and
# 1 when making it failed.
set -eu
root=${ARM64_WINE_ROOT:-/var/cache/vramtap/arm64-root}

cannot() {
    echo "arm64: the ARM64 tier cannot run here: $*" >&2
    exit 3
}

[ "$(id -u)" -eq 0 ] || cannot "it needs root, for binfmt_misc, chroot and mounts"
binfmt=/proc/sys/fs/binfmt_misc
if [ ! -e "$binfmt/register" ]; then
    mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || cannot "binfmt_misc is absent and cannot be mounted"
fi
update-binfmts --enable qemu-aarch64 >/dev/null 2>&1 || true
grep -qs '^enabled' "$binfmt/qemu-aarch64" || cannot "qemu-aarch64 is not registered with binfmt_misc"
# Each run in the root mounts what it needs in a mount namespace of its own.
unshare --mount --propagation private true 2>/dev/null || cannot "no private mount namespaces (is / a mount point?)"

[ -f "$root/.vramtap-ready" ] && exit 0
mkdir -p "$(dirname "$root")"
exec 9>"$root.lock"
flock 9 # another run may be making it
[ -f "$root/.vramtap-ready" ] && exit 0

if grep -qs " $root/" /proc/mounts; then
    echo "arm64: $root has file systems mounted in it; unmount them first" >&2
    exit 1
fi
rm -rf "$root"

# The mirror and proxy that apt uses here.
mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/*.sources 2>/dev/null | grep -v security | head -n 1 | cut -d' ' -f1)
[ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $2 !~ /security/ { print $2; exit }' /etc/apt/sources.list 2>/dev/null)
[ -n "$mirror" ] || mirror=http://deb.debian.org/debian
proxy=$(apt-config dump --format '%v%n' Acquire::http::Proxy 2>/dev/null || true)
[ -z "$proxy" ] || export http_proxy="$proxy"

log=$root.log
echo "arm64: making a Debian 12 arm64 root with Wine in $root, once (about 4 minutes; log: $log)"
if ! debootstrap --arch=arm64 --variant=minbase bookworm "$root" "$mirror" >"$log" 2>&1; then
    echo "arm64: debootstrap failed; see $log" >&2
    exit 1
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
[ -z "$proxy" ] || echo "Acquire::http::Proxy \"$proxy\";" >"$root/etc/apt/apt.conf.d/01proxy"
echo "arm64: installing Wine for arm64 in the root"
if ! unshare --mount --propagation private sh -c '
        mount -t proc proc "$1/proc" &&
        chroot "$1" sh -c "apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends wine wine64"
    ' sh "$root" >>"$log" 2>&1; then
    echo "arm64: installing Wine in the root failed; see $log" >&2
    exit 1
fi
touch "$root/.vramtap-ready"
echo "arm64: the root is ready"
