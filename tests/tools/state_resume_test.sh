#!/usr/bin/env bash
# A run that saves its state and goes on must print, from the save on, what a run that loads the
# state and plays the same rest prints: the same dumps, status lines, hashes, pictures and final
# state, byte for byte. Played on the built-in scene and on every effect of effects/, indexed
# and with --brute-force (whose states must be the same bytes too). A field that the state
# forgets shows in the rest: the loading run starts from a fresh scene.
# Then the refusals: a missing, truncated, corrupt or foreign state stops the run with exit
# status 2 and a message naming the file.
# Usage: state_resume_test.sh NIMBREL_SIM SOURCE_DIR
set -euo pipefail

sim=$(realpath "$1")
root=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Moves, key presses, frames, ticks, a placement and a stop before the save; nothing printed.
cat >"$work/before.sim" <<'SIM'
mouse 420 300
frame
place 40 -20 0.25 1.5
emit 3
tick 40
mouse 450 330
frame
space
emit
tick 25
trigger
stop
tick 5
SIM
# The rest, played by both runs: it prints before its first tick, moves the pointer, emits,
# plays again, places the effect elsewhere, draws with and without blending, and saves once more
# at its end.
cat >"$work/rest.sim" <<'SIM'
status
hash
tick
dump
mouse 380 280
frame
png first.png
emit 2
tick 10
play
place -30 10 -0.5 0.75
tick 15
dump
status
hash
space
frame
png second.png
tick 25
frame
png third.png
dump
hash
save end.state
SIM
{ cat "$work/before.sim"; echo "save saved.state"; cat "$work/rest.sim"; } >"$work/saving.sim"
{ echo "load saved.state"; cat "$work/rest.sim"; } >"$work/loading.sim"

resume() {  # label, then the runner's options
    local label=$1
    shift
    local run="$work/run"
    rm -rf "$run"
    mkdir -p "$run/saving" "$run/loading"
    if ! (cd "$run/saving" && "$sim" "$@" "$work/saving.sim" >stdout 2>stderr); then
        fail "$label: the saving run failed: $(head -3 "$run/saving/stderr")"
        return
    fi
    cp "$run/saving/saved.state" "$run/loading/"
    if ! (cd "$run/loading" && "$sim" "$@" "$work/loading.sim" >stdout 2>stderr); then
        fail "$label: the loading run failed: $(head -3 "$run/loading/stderr")"
        return
    fi
    if ! diff -r -q "$run/saving" "$run/loading" >/dev/null; then
        fail "$label: the loading run differs from the saving one:"
        diff -r "$run/saving" "$run/loading" | head -10
        return
    fi
    cp "$run/saving/saved.state" "$work/last.state"
    echo "ok: $label ($(wc -l <"$run/saving/stdout") lines, 3 pictures, final state alike)"
}

for effect in "" "$root"/effects/*.json; do
    case "$effect" in *.schema.json) continue ;; esac
    options=()
    label="built-in scene"
    if [ -n "$effect" ]; then
        options=(--effect "$effect")
        label=$(basename "$effect")
    fi
    resume "$label" "${options[@]}"
    [ -f "$work/last.state" ] && mv "$work/last.state" "$work/indexed.state"
    resume "$label --brute-force" --brute-force "${options[@]}"
    if [ -f "$work/last.state" ] && ! cmp -s "$work/last.state" "$work/indexed.state"; then
        fail "$label: the state saved with --brute-force differs from the indexed one"
    fi
    rm -f "$work/last.state" "$work/indexed.state"
done

# Refusals. A good state of the built-in scene to spoil.
(cd "$work" && printf 'emit 20\ntick 5\nsave good.state\n' | "$sim" - >/dev/null)
size=$(stat -c %s "$work/good.state")
head -c $((size - 1)) "$work/good.state" >"$work/truncated.state"
cp "$work/good.state" "$work/corrupt.state"
printf '\x7f' | dd of="$work/corrupt.state" bs=1 seek=$((size / 2)) conv=notrunc status=none
refused() {  # label, file, the message's words, then the runner's options
    local label=$1 file=$2 words=$3
    shift 3
    local status=0
    printf 'emit 5\nload %s\ndump\n' "$file" >"$work/refusal.sim"
    (cd "$work" && "$sim" "$@" refusal.sim >refusal.out 2>refusal.err) || status=$?
    if [ $status != 2 ]; then
        fail "$label: exit status $status, expected 2"
    elif ! grep -q "refusal.sim:2: $file: .*$words" "$work/refusal.err"; then
        fail "$label: the message does not name the file and say \"$words\": $(cat "$work/refusal.err")"
    elif [ -s "$work/refusal.out" ]; then
        fail "$label: the run went on after the refused state"
    else
        echo "ok: $label refused: $(cat "$work/refusal.err")"
    fi
}
refused "a missing state" missing.state "No such file"
refused "a truncated state" truncated.state "truncated"
refused "a corrupt state" corrupt.state "corrupt"
refused "the built-in scene's state in an effect" good.state "another scene" \
    --effect "$root/effects/fountain.json"
(cd "$work" && printf 'tick 5\nsave fountain.state\n' |
    "$sim" --effect "$root/effects/fountain.json" - >/dev/null)
refused "one effect's state in another" fountain.state "another scene" \
    --effect "$root/effects/snow.json"
cp "$root/docs/gallery/cup.png" "$work/picture.state"
refused "a picture as a state" picture.state "not a Nimbrel state"

[ $failures -eq 0 ]
