#!/usr/bin/env bash
# The scripts answer --help with exit 0 and refuse a bad command line with exit 2 and a message
# that says what was wrong, before they build or install anything: a typo must never pass for a
# run that succeeded.
# Usage: script_arguments_test.sh SOURCE_ROOT
set -uo pipefail

root=$(cd "${1:?usage: script_arguments_test.sh SOURCE_ROOT}" && pwd)
failures=0

# expect STATUS TEXT COMMAND...: COMMAND exits with STATUS and its output contains TEXT.
expect() {
    local status=$1 text=$2
    shift 2
    local output got
    output=$(cd "$root" && timeout 20 "$@" </dev/null 2>&1)
    got=$?
    if [ "$got" != "$status" ] || [[ "$output" != *"$text"* ]]; then
        echo "FAIL: $*: expected exit $status and \"$text\", got exit $got:"
        printf '%s\n' "$output" | head -5 | sed 's/^/    /'
        failures=$((failures + 1))
    else
        echo "ok: $* (exit $got)"
    fi
}

expect 0 "script/test --help" script/test --help
expect 2 'unknown arguments "--halp"' script/test --halp
expect 2 'unknown arguments "--help extra"' script/test --help extra

expect 0 "--replay" script/fuzz --help
expect 2 "unknown target \"dflector\"; the targets are: deflector warps" script/fuzz --replay dflector
expect 2 'unknown target "--bogus"' script/fuzz --bogus
expect 2 "--runs needs a count" script/fuzz --runs many

expect 0 "script/demo [--renderer software|gpu] [EFFECT]" script/demo --help
expect 2 'unknown argument "--bogus"' script/demo --bogus
expect 2 "--renderer takes software or gpu" script/demo --renderer cpu
expect 2 'no effect file "effects/no-such.json"' script/demo effects/no-such.json
expect 2 "one effect file at most" script/demo effects/cup.json effects/fire.json

expect 0 "Needs:" script/bootstrap --help
expect 2 'unknown need "tset"; the needs are: build demo test' script/bootstrap tset
expect 0 "libsdl2-dev" script/bootstrap --list demo
if (cd "$root" && script/bootstrap --list demo | grep -qx clang); then
    echo "FAIL: script/bootstrap --list demo: the demo does not need clang, yet it is listed"
    failures=$((failures + 1))
fi

expect 0 "--quick" script/soak --help
expect 2 "--quick" script/soak --bogus

expect 0 "--build-only" script/web --help
expect 2 'unknown argument "--biuld-only"' script/web --biuld-only
expect 2 "--port needs a number" script/web --port eighty
expect 0 "chromium" script/bootstrap --list webtest

exit $((failures > 0))
