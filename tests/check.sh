# The shell checks' shared tally, sourced: ok, fail and skip count what ran,
# and finish prints the count and exits 1 on a failure, 77 (ctest's skip)
# when something could not run, else 0.
passed=0 failures=0 skipped=0
ok() { # ok [WHAT]: a check passed; WHAT, when given, is shown
    passed=$((passed + 1))
    [[ -z ${1:-} ]] || echo "ok: $1"
}
fail() { # fail WHAT: a check failed
    echo "FAIL: $*"
    failures=$((failures + 1))
}
skip() { # skip WHY: a check that could not run here
    echo "skipped: $*"
    skipped=$((skipped + 1))
}
expect() { # expect WHAT COMMAND...: ok when COMMAND succeeds
    local what=$1
    shift
    if "$@"; then ok; else fail "$what"; fi
}
finish() {
    echo "$passed passed, $failures failed, $skipped skipped"
    ((failures == 0)) || exit 1
    ((skipped == 0)) || exit 77
    exit 0
}
