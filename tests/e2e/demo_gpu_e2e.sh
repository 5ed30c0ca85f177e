#!/usr/bin/env bash
# nimbrel-demo --renderer gpu under Xvfb (Mesa's software rasteriser behind SDL's OpenGL
# renderer): the particles, drawn from vertex arrays, show on the captured screen in their
# colours, for "Water" and for an effect with a plain and a blended emitter; particles drawn
# over the status line leave it on top, as in the software drawing, and a wall shows.
#
#   tests/e2e/demo_gpu_e2e.sh PATH/TO/nimbrel-demo EFFECT
#
# Exit status: 0 passed, 1 failed, 77 skipped (no Xvfb here).
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 PATH/TO/nimbrel-demo EFFECT" >&2
    exit 1
fi
effect=$2
source "$(dirname "$0")/window_test_lib.sh"
e2e_start demo_gpu_e2e "$1"
if grep -q -a __asan_init "$demo"; then
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"  # see sdl_renderer_e2e.sh
fi
start_display

# play NAME PRESSES ARGUMENTS...: starts the demo on the GPU, points at (60, 70) in the window,
# presses Return PRESSES times, waits for the particles to move and captures the screen.
play() {
    local name=$1 presses=$2
    shift 2
    open_demo --renderer gpu "$@"
    client_geometry
    xdotool mousemove $((client_x + 60)) $((client_y + 70))
    for _ in $(seq "$presses"); do
        xdotool key Return
        sleep 0.03
    done
    sleep 1.5
    import -window root -depth 8 "ppm:$work/$name.ppm"
    kill "$demo_pid" 2>/dev/null || true
    wait "$demo_pid" 2>/dev/null || true
    demo_pid=""
    mv "$work/demo.log" "$work/$name.log"
    grep -q '^nimbrel-demo: drawing the particles with the GPU renderer "' "$work/$name.log" ||
        die "$name: no GPU renderer reported"
    echo "demo_gpu_e2e: $name: $(head -n 1 "$work/$name.log")"
}

# expect NAME WHAT MINIMUM CONDITION [LEFT TOP RIGHT BOTTOM]: at least MINIMUM pixels of the
# capture (of the box in the window; the whole window without one) satisfy CONDITION.
expect() {
    local box=("${@:5}")
    [ ${#box[@]} = 4 ] || box=(0 0 "$client_w" "$client_h")
    local count
    count=$(count_where "$work/$1.ppm" $((client_x + box[0])) $((client_y + box[1])) \
        $((client_x + box[2])) $((client_y + box[3])) "$4")
    if [ "$count" -ge "$3" ]; then
        pass "$1: $count pixels of $2"
    else
        fail "$1: $count pixels of $2, at least $3 expected"
    fi
}

# "Water": its particles start at (0, 250, 250) and change by one unit in 1000 steps.
play water 30
expect water "Water's colour (0, 250, 250)" 10 "r == 0 and g == 250 and b == 250"
# The effect: a yellow-to-red fountain and a blended blue mist, both at fixed places.
play effect 10 "$effect"
expect effect "the fountain's red" 30 "r == 255 and b < 60 and g < 250"
expect effect "the mist's blue, averaged" 10 "b > 100 and b > r + 40"

# Large green squares that stay where they start, over the status line's first characters
# (x 0 to 5 cells, y 0 to 13) and the rows under it: the text covers them, black on white.
# And a magenta wall, drawn as a layer of its own.
cat >"$work/over_text.json" <<'JSON'
{
  "nimbrel_effect": 1,
  "warps": [{"name": "Wall", "type": "deflector_line", "start": [100, 200], "end": [300, 200],
             "bounce": 0.5, "visible": true, "color": [255, 0, 255]}],
  "emitters": [
    {"name": "Block", "type": "spot", "capacity": 50, "lifetime": 100000, "position": [15, 10],
     "speed": 0, "start_color": [0, 255, 0], "end_color": [0, 255, 0],
     "size": [{"at": 0, "value": 24}]}
  ]
}
JSON
play over_text 3 "$work/over_text.json"
expect over_text "green under the status line" 100 "r == 0 and g == 255 and b == 0" 0 13 30 22
expect over_text "the text's black" 10 "r == 0 and g == 0 and b == 0" 0 0 30 13
expect over_text "the text's white" 100 "r == 255 and g == 255 and b == 255" 0 0 30 13
expect over_text "the wall's magenta" 200 "r == 255 and g == 0 and b == 255" 90 195 310 205
green=$(count_where "$work/over_text.ppm" "$client_x" "$client_y" $((client_x + 30)) \
    $((client_y + 13)) "not (r == g == b)")
[ "$green" = 0 ] && pass "over_text: nothing but the text in its box" ||
    fail "over_text: $green pixels that are not black or white in the status line's box"
[ "$failures" = 0 ]
