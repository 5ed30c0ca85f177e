#!/usr/bin/env bash
# Plays the same scripts with the native nimbrel-sim and with nimbrel-sim.js under Node.js, and
# fails unless every output (standard output, exit status, pictures, saved states) is identical,
# byte for byte.
# The scripts: the default one, tests/determinism/*.sim and the long runs of tests/web/*.sim on
# the built-in scene, then the pour, the long run and the saving of states
# (tests/web/save_and_hash.sim) on every effect file of effects/ and of
# tests/web/effects/ (a sprite sheet with every level of transparency, read by libpng natively
# and by stb_image in WebAssembly).
# Last, --check on every file of tests/effects/bad/ must fail alike: the same messages, the same
# exit status (the WebAssembly build reads floats through web/toolchain/libcxx_compat.h).
# Usage: compare_runners.sh NATIVE_SIM SIM_JS
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 NATIVE_SIM SIM_JS" >&2
    exit 2
fi
native=$(realpath "$1")
wasm=$(realpath "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

play() {  # folder, then the runner's command line
    local folder=$1
    shift
    mkdir -p "$folder"
    local status=0
    (cd "$folder" && "$@" >stdout 2>stderr) || status=$?
    echo "$status" >"$folder/status"
}

failures=0
compare() {  # [--failing] label, then the runner's arguments
    local expect_failure=0
    if [ "$1" = --failing ]; then
        expect_failure=1
        shift
    fi
    local label=$1
    shift
    play "$work/native" "$native" "$@"
    play "$work/wasm" node "$wasm" "$@"
    if ! diff -r -q "$work/native" "$work/wasm" >/dev/null; then
        echo "FAIL: $label differs between the native runner and the WebAssembly one:"
        diff -r "$work/native" "$work/wasm" | head -20
        failures=$((failures + 1))
    elif [ $expect_failure = 1 ] && [ "$(cat "$work/native/status")" = 0 ]; then
        echo "FAIL: $label: expected both runners to refuse it, both accepted it"
        failures=$((failures + 1))
    elif [ $expect_failure = 1 ]; then
        echo "ok: $label refused alike: $(head -1 "$work/native/stderr")"
    elif [ "$(cat "$work/native/status")" != 0 ]; then
        echo "FAIL: $label: both runners failed alike (status $(cat "$work/native/status")):"
        head -5 "$work/native/stderr"
        failures=$((failures + 1))
    else
        echo "ok: $label ($(wc -l <"$work/native/stdout") lines," \
            "$(find "$work/native" -name '*.png' | wc -l) pictures," \
            "$(find "$work/native" -name '*.state' | wc -l) states) identical"
    fi
    rm -rf "$work/native" "$work/wasm"
}

compare "default script"
for script in "$root"/tests/determinism/*.sim "$root"/tests/web/*.sim; do
    compare "$(basename "$script")" "$script"
done

for effect in "$root"/effects/*.json "$root"/tests/web/effects/*.json; do
    case "$effect" in *.schema.json) continue ;; esac
    for script in "$root"/tests/determinism/pour.sim "$root"/tests/web/long_run.sim \
        "$root"/tests/web/save_and_hash.sim; do
        compare "$(basename "$effect") with $(basename "$script")" --effect "$effect" "$script"
    done
done

for bad in "$root"/tests/effects/bad/*.json; do
    compare --failing "--check $(basename "$bad")" --check "$bad"
done

[ $failures -eq 0 ]
