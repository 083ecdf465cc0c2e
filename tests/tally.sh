# Sourced by the packages' test scripts: a named check run, counted, and its
# output shown only when it fails. Set tally_name (the line's prefix) and
# tally_logs (a folder for the output) first; tally_end prints the counts
# and fails when any check did.
passed=0
failed=0
pass() { passed=$((passed + 1)); echo "$tally_name: $*"; }
fail() { # NAME FILE
    failed=$((failed + 1))
    echo "$tally_name: FAILED: $1"
    sed 's/^/    /' "$2"
}
check() { # NAME COMMAND...: COMMAND says what is wrong when it fails
    if (shift; "$@") >"$tally_logs/check.out" 2>&1; then pass "$1"; else fail "$1" "$tally_logs/check.out"; fi
}
tally_end() {
    echo "$tally_name: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}
