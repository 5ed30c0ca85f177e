#!/usr/bin/env bash
# End-to-end run of nimbrel-demo playing an effect file in a real window under Xvfb, while the
# file is rewritten: a new emitter colour shows at once, a broken version shows its error under
# the status line while the old scene goes on, and a fixed version plays again. Also: a file that
# does not load at start-up ends the demo with exit code 2 and the error on standard error.
#
#   tests/e2e/demo_reload_e2e.sh [--tsan] PATH/TO/nimbrel-demo
#
# Exit status: 0 passed, 1 failed, 77 skipped (no Xvfb here).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/window_test_lib.sh"
e2e_start demo_reload_e2e "$@"

# effect WALL_RGB PARTICLE_RGB: a visible wall across the window and an emitter below it, both
# in the given colours (each "R, G, B"), the particles the same colour all their life.
effect() {
    cat <<JSON
{
  "nimbrel_effect": 1,
  "warps": [
    {"name": "Wall", "type": "deflector_line", "start": [100, 400], "end": [700, 400],
     "bounce": 0.5, "visible": true, "color": [$1]}
  ],
  "emitters": [
    {"name": "Spout", "type": "spot", "capacity": 5000, "lifetime": 1000000,
     "position": [400, 300], "speed": 1.0, "speed_spread": 0.8, "emit_count": 40,
     "start_color": [$2], "end_color": [$2], "warps": ["Wall"]}
  ]
}
JSON
}
# Writes the file in one step, as an editor that saves through a rename does.
save() {
    cat >"$work/effect.json.new"
    mv "$work/effect.json.new" "$work/effect.json"
}

# --- A file that does not load at start-up ----------------------------------------------------
printf '{"nimbrel_effect": 1, "emitters": []}' >"$work/bad.json"
set +e
env -u DISPLAY timeout $((20 * slow)) "$demo" "$work/bad.json" >"$work/bad.out" 2>"$work/bad.log"
code=$?
set -e
expected="nimbrel-demo: $work/bad.json:1:35: /emitters: an effect needs at least one emitter"
[ "$code" = 2 ] && pass "a bad file at start-up exits with code 2" ||
    fail "a bad file at start-up: expected exit code 2, got $code"
[ "$(cat "$work/bad.log")" = "$expected" ] && pass "and prints its error" ||
    fail "a bad file at start-up: expected \"$expected\", got \"$(cat "$work/bad.log")\""

# --- The demo with a file, in a window ---------------------------------------------------------
start_display

effect "0, 255, 0" "255, 0, 0" | save
open_demo "$work/effect.json"
client_geometry
timeout 10 xdotool windowactivate --sync "$window" >/dev/null 2>&1 ||
    timeout 10 xdotool windowfocus --sync "$window" || die "the window could not be given the focus"

# count NAME LEFT TOP RIGHT BOTTOM R G B: pixels of that colour in a box of the client area
# (right and bottom excluded) of a fresh capture NAME.png.
count() {
    import -window root "$work/$1.png"
    count_pixels "$work/$1.png" $((client_x + $2)) $((client_y + $3)) $((client_x + $4)) \
        $((client_y + $5)) "$6" "$7" "$8"
}
pour() {
    xdotool key --delay 30 --repeat 5 Return
    sleep $((1 * slow))
}
# The band under the status line, where an error line goes.
error_band() { count "$1" 0 13 400 26 255 255 255; }

pour
green=$(count first 100 395 700 405 0 255 0)
red=$(count first 0 26 1000 700 255 0 0)
[ "$green" -ge 500 ] && [ "$red" -ge 20 ] && pass "the file plays: its wall ($green pixels) and particles ($red)" ||
    fail "expected the green wall and red particles, got $green and $red pixels"
band=$(error_band first)
[ "$band" -le 5 ] && pass "no error line at first" || fail "an error line at first ($band white pixels)"

# Another colour: the new scene plays from its start.
effect "255, 0, 255" "0, 0, 255" | save
sleep $((1 * slow))
pour
magenta=$(count second 100 395 700 405 255 0 255)
blue=$(count second 0 26 1000 700 0 0 255)
red=$(count second 0 26 1000 700 255 0 0)
[ "$magenta" -ge 500 ] && [ "$blue" -ge 20 ] && [ "$red" = 0 ] &&
    pass "rewritten: the new colours show ($magenta wall, $blue particle pixels, no red)" ||
    fail "after the rewrite expected a magenta wall, blue particles and no red, got $magenta, $blue and $red"

# A broken version: the old scene goes on, the error shows under the status line and on
# standard error.
printf '{"nimbrel_effect": 1,\n "emitters": [{"name": "Spout", "type": "spot", "lifetime": 5}]}\n' | save
sleep $((1 * slow))
pour
band=$(error_band broken)
magenta=$(count broken 100 395 700 405 255 0 255)
blue=$(count broken 0 26 1000 700 0 0 255)
[ "$band" -ge 100 ] && pass "the error line shows under the status line ($band white pixels)" ||
    fail "expected an error line under the status line, got $band white pixels"
[ "$magenta" -ge 500 ] && [ "$blue" -ge 20 ] && pass "the old scene still runs" ||
    fail "expected the old scene to go on, got $magenta wall and $blue particle pixels"
expected="nimbrel-demo: $work/effect.json:2:15: /emitters/0/capacity: missing required key \`capacity\`"
grep -qxF "$expected" "$work/demo.log" && pass "the error is on standard error" ||
    fail "expected \"$expected\" on standard error, got: $(cat "$work/demo.log")"

# Fixed: it plays again and the error line is gone.
effect "255, 255, 0" "0, 255, 255" | save
sleep $((1 * slow))
pour
yellow=$(count fixed 100 395 700 405 255 255 0)
band=$(error_band fixed)
[ "$yellow" -ge 500 ] && [ "$band" -le 5 ] && pass "fixed: the new scene plays and the error line is gone" ||
    fail "after the fix expected the yellow wall and no error line, got $yellow and $band pixels"

# Every shipped effect, saved over the file in turn, plays in the same window, the pointer in
# the middle of it (the scenes that follow the pointer pour there). The scenes' content does not
# change the demo's locking, so the ThreadSanitizer run, three times slower, leaves this out.
shipped=()
[ "$tsan" = 0 ] && shipped=("$here"/../../effects/*.json)
timeout 10 xdotool mousemove --sync $((client_x + 500)) $((client_y + 300)) || die "the pointer could not be moved"
for file in "${shipped[@]}"; do
    case "$file" in *.schema.json) continue ;; esac
    name=$(basename "$file" .json)
    save <"$file"
    sleep $((1 * slow))
    # Some scenes pour at once and soon fall away, others come in from an edge: look until
    # something shows below the status line and its error line. A loaded machine may reload
    # the file only after a first round of Return presses, so each look presses it again.
    lit=0
    lit_shows() {
        xdotool key --delay 20 --repeat 20 Return
        import -window root "$work/$name.png"
        lit=$(convert "$work/$name.png" -crop 1000x700+$client_x+$((client_y + 27)) +repage \
            -threshold 0 -format '%[fx:int(mean*w*h)]' info:)
        [ "$lit" -ge 3 ]
    }
    wait_for $((3 * slow)) lit_shows || true
    band=$(error_band "$name")
    [ "$lit" -ge 3 ] && [ "$band" -le 5 ] && pass "$name plays in the window ($lit lit pixels)" ||
        fail "$name: expected it to play, got $lit lit pixels and $band in the error line"
done

kill -0 "$demo_pid" 2>/dev/null || die "the demo ended before it was closed"
wmctrl -i -c "$window"
wait_for $((10 * slow)) sh -c "! kill -0 $demo_pid 2>/dev/null" || fail "the demo did not end when closed"
set +e
wait "$demo_pid"
code=$?
set -e
demo_pid=""
[ "$code" = 1 ] && pass "closing the window exits with code 1" || fail "expected exit code 1, got $code"

no_tsan_reports "$work/demo.log" || true
if [ "$failures" -ne 0 ]; then
    echo "--- demo's standard error" >&2
    tail -n 40 "$work/demo.log" >&2
    echo "demo_reload_e2e: $failures check(s) failed" >&2
    exit 1
fi
echo "demo_reload_e2e: all checks passed"
