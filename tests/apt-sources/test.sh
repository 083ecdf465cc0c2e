#!/bin/sh
# scripts/bookworm-uri.sh over sample apt configurations: each folder here
# stands for /etc/apt (VRAMTAP_APT_DIR), and its file "expected" holds the
# URI that the script must print, or nothing where no entry fits, when the
# script must exit 1 with one line on stderr and nothing on stdout.
# Prints "apt-sources: N passed, N failed" and fails when one did.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
script=$here/../../scripts/bookworm-uri.sh
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
passed=0
failed=0
for case in "$here"/*/; do
    name=$(basename "$case")
    expected=$(cat "$case/expected")
    status=0
    VRAMTAP_APT_DIR=$case "$script" >"$out" 2>"$err" </dev/null || status=$?
    if [ -n "$expected" ]; then
        [ "$status" -eq 0 ] && [ "$(cat "$out")" = "$expected" ] && [ ! -s "$err" ] && ok=1 || ok=0
    else
        [ "$status" -eq 1 ] && [ ! -s "$out" ] && [ "$(wc -l <"$err")" -eq 1 ] && ok=1 || ok=0
    fi
    if [ "$ok" -eq 1 ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "apt-sources: FAILED: $name: exit $status, expected [${expected:-no URI, exit 1}]"
        sed 's/^/    stdout: /' "$out"
        sed 's/^/    stderr: /' "$err"
    fi
done
echo "apt-sources: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
