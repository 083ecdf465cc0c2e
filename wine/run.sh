#!/bin/sh
# Runs a Windows program under Wine: run.sh PROGRAM [ARGS...]
# WINEPREFIX must name a prefix made beforehand (prefix.sh);
# WINEDLLOVERRIDES passes through.
#
# Wine's background processes inherit the program's output and hold it open
# while the wineserver lingers, so a caller that reads to end of file (CTest
# does) would wait seconds per run. The output goes to files instead, which
# are printed, each to its own stream, once the program has exited.
: "${WINEPREFIX:?WINEPREFIX must name a Wine prefix}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
unset DISPLAY WAYLAND_DISPLAY

out=$(mktemp) || exit 1
err=$(mktemp) || exit 1
wine "$@" >"$out" 2>"$err" </dev/null
status=$?
cat "$out"
cat "$err" >&2
rm -f "$out" "$err"
exit $status
