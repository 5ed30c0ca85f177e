#!/usr/bin/env bash
# Every output of the recorded cases, held against outputs.txt: the built-in scene and every
# effect of effects/ (copied here as they were when recorded) played by the scripts of scripts/,
# indexed and with --brute-force. A case's outputs are its exit status, its standard output and
# every picture it writes; outputs.txt keeps their SHA-256 sums, one line a file.
#
#   outputs.sh check RUNNER...    fails, listing the differences, unless RUNNER gives them all
#   outputs.sh record RUNNER...   writes outputs.txt anew (only for a deliberate change)
#
# RUNNER is a command line: build/release/tools/nimbrel-sim, or node build/web/nimbrel-sim.js.
# BASELINE_SEARCH=indexed (or plain) checks only the cases played that way, against their lines.
set -euo pipefail

if [ $# -lt 2 ] || { [ "$1" != check ] && [ "$1" != record ]; }; then
    echo "usage: $0 check|record RUNNER..." >&2
    exit 2
fi
mode=$1
shift
runner=("$@")
# A runner given by a relative path keeps working inside the cases' own folders.
if [ -e "${runner[0]}" ]; then
    runner[0]=$(realpath "${runner[0]}")
fi
for i in "${!runner[@]}"; do
    if [ "$i" -gt 0 ] && [ -e "${runner[$i]}" ]; then
        runner[$i]=$(realpath "${runner[$i]}")
    fi
done

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
actual=$work/outputs.txt
: >"$actual"

# Each case runs in a folder of its own, JOBS at a time; its lines are gathered in case order.
# A line of $cases is the label and the runner's arguments, separated by tabs.
cases=$work/cases
: >"$cases"
add() {
    (IFS=$'\t'; echo "$*") >>"$cases"
}
play() {  # one line of $cases; the runner's command line is in $runner_line, tab-separated
    local fields command label folder status=0
    IFS=$'\t' read -r -a fields <<<"$1"
    IFS=$'\t' read -r -a command <<<"$runner_line"
    label=${fields[0]}
    folder=$work/case-${label//\//_}
    mkdir -p "$folder/out"
    (cd "$folder/out" && "${command[@]}" "${fields[@]:1}" >stdout 2>/dev/null) || status=$?
    echo "$status" >"$folder/out/status"
    (cd "$folder/out" && sha256sum -- * | sort -k2) | while read -r sum file; do
        echo "$label $file $sum"
    done >"$folder/lines"
}

for search in ${BASELINE_SEARCH:-indexed plain}; do
    flags=()
    [ $search = plain ] && flags=(--brute-force)
    add "water/default/$search" "${flags[@]}"
    for script in pour walls long_run; do
        add "water/$script/$search" "${flags[@]}" "$here/scripts/$script.sim"
    done
    for effect in "$here"/effects/*.json; do
        name=$(basename "$effect" .json)
        for script in pour_and_move long_run; do
            add "$name/$script/$search" "${flags[@]}" --effect "$effect" "$here/scripts/$script.sim"
        done
        if [ -f "$here/scripts/gallery-$name.sim" ]; then
            add "$name/gallery/$search" "${flags[@]}" --effect "$effect" \
                "$here/scripts/gallery-$name.sim"
        fi
    done
done

runner_line=$(IFS=$'\t'; echo "${runner[*]}")
export work runner_line
export -f play
xargs -d '\n' -P "${JOBS:-$(nproc)}" -I{} bash -c 'play "$1"' _ {} <"$cases"
while IFS=$'\t' read -r label _; do
    cat "$work/case-${label//\//_}/lines" >>"$actual"
done <"$cases"

if [ "$mode" = record ] && [ -n "${BASELINE_SEARCH:-}" ]; then
    echo "outputs.sh: record every case, without BASELINE_SEARCH" >&2
    exit 2
fi
if [ "$mode" = record ]; then
    cp "$actual" "$here/outputs.txt"
    echo "outputs.sh: recorded $(wc -l <"$actual") outputs in $here/outputs.txt"
    exit 0
fi
expected=$work/expected.txt
if [ -n "${BASELINE_SEARCH:-}" ]; then
    grep -E "^[^ ]+/${BASELINE_SEARCH} " "$here/outputs.txt" >"$expected"
else
    cp "$here/outputs.txt" "$expected"
fi
if ! diff -u "$expected" "$actual" >"$work/diff"; then
    echo "FAIL: outputs differ from tests/baseline/outputs.txt (- recorded, + now):"
    grep '^[-+][^-+]' "$work/diff" | head -40
    exit 1
fi
echo "ok: all $(wc -l <"$actual") recorded outputs identical (${runner[*]})"
