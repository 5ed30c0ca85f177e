#!/usr/bin/env bash
# Plays the same scripts with two builds of nimbrel-sim, and with --brute-force, and fails unless
# every output (standard output and pictures) is identical, byte for byte. The scripts of
# effects/ are played on every shipped effect file (--effect) too.
# Usage: compare_builds.sh SIM_A SIM_B
set -euo pipefail

sim_a=$(realpath "$1")
sim_b=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

play() {  # name, binary, script-or-empty, extra args...
    local name=$1 binary=$2 script=$3
    shift 3
    mkdir -p "$work/$name"
    if [ -n "$script" ]; then
        (cd "$work/$name" && "$binary" "$@" "$script" >stdout)
    else
        (cd "$work/$name" && "$binary" "$@" >stdout)
    fi
}

status=0
for script in "" "$here"/*.sim; do
    label=${script:+$(basename "$script")}
    label=${label:-default script}
    play a "$sim_a" "$script"
    play b "$sim_b" "$script"
    play plain "$sim_a" "$script" --brute-force
    if ! diff -r -q "$work/a" "$work/b" >/dev/null; then
        echo "FAIL: $label differs between $sim_a and $sim_b:"
        diff -r "$work/a" "$work/b" | head -20
        status=1
    elif ! diff -r -q "$work/a" "$work/plain" >/dev/null; then
        echo "FAIL: $label differs with --brute-force:"
        diff -r "$work/a" "$work/plain" | head -20
        status=1
    else
        echo "ok: $label ($(wc -l <"$work/a/stdout") lines, $(ls "$work/a" | grep -c png) pictures) identical"
    fi
    rm -rf "$work/a" "$work/b" "$work/plain"
done
for effect in "$here"/../../effects/*.json; do
    case "$effect" in *.schema.json) continue ;; esac
    for script in "$here"/effects/*.sim; do
        label="$(basename "$script") on $(basename "$effect")"
        play a "$sim_a" "$script" --effect "$effect"
        play b "$sim_b" "$script" --effect "$effect"
        play plain "$sim_a" "$script" --effect "$effect" --brute-force
        if ! diff -r -q "$work/a" "$work/b" >/dev/null || ! diff -r -q "$work/a" "$work/plain" >/dev/null; then
            echo "FAIL: $label differs between the builds or with --brute-force"
            status=1
        else
            echo "ok: $label ($(wc -l <"$work/a/stdout") lines) identical"
        fi
        rm -rf "$work/a" "$work/b" "$work/plain"
    done
done
exit $status
