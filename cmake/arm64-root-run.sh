#!/bin/sh
# Runs a command in the arm64 Debian root, whose programs qemu-user runs:
#   arm64-root-run.sh ROOT SHARED COMMAND [ARGS...]
# SHARED is a colon-separated list of folders (the source and build trees)
# that the command sees at their own paths. The current directory and the
# environment (WINEPREFIX, WINEDLLOVERRIDES) carry over. The mounts are made
# in a mount namespace of the run's own, so they vanish with it and parallel
# runs never race to make or remove them. Needs root.
set -eu
root=$1 shared=$2
shift 2
[ -f "$root/.vramtap-ready" ] || { echo "arm64-root-run: no arm64 root at $root; run scripts/arm64-root.sh" >&2; exit 1; }

if [ "${ARM64_ROOT_RUN_NAMESPACE:-}" != "$root" ]; then
    ARM64_ROOT_RUN_NAMESPACE=$root exec unshare --mount --propagation private "$0" "$root" "$shared" "$@"
fi
unset ARM64_ROOT_RUN_NAMESPACE

mount -t proc proc "$root/proc"
old_ifs=$IFS
IFS=:
for dir in $shared; do
    mkdir -p "$root$dir"
    mount --bind "$dir" "$root$dir"
done
IFS=$old_ifs
exec chroot "$root" /bin/sh -c 'cd "$1" && shift && exec "$@"' sh "$PWD" "$@"
