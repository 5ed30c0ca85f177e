#!/usr/bin/env bash
# nimbrel-demo --renderer gpu under Xvfb (Mesa's software rasteriser behind SDL's OpenGL
# renderer): the particles, drawn from vertex arrays, show on the captured screen in their
# colours, for "Water" and for an effect with a plain and a blended emitter.
#
#   tests/e2e/demo_gpu_e2e.sh PATH/TO/nimbrel-demo EFFECT
#
# Exit status: 0 passed, 1 failed, 77 skipped (no Xvfb here).
set -euo pipefail

if [ $# -ne 2 ] || [ ! -x "$1" ]; then
    echo "usage: $0 PATH/TO/nimbrel-demo EFFECT" >&2
    exit 1
fi
demo=$1
effect=$2
if ! command -v Xvfb >/dev/null 2>&1; then
    echo "demo_gpu_e2e: SKIPPED: Xvfb is not installed (script/bootstrap installs it)"
    exit 77
fi
for tool in xdotool import python3; do
    command -v "$tool" >/dev/null 2>&1 ||
        { echo "demo_gpu_e2e: FAILED: $tool is not installed (script/bootstrap installs it)" >&2; exit 1; }
done
# As in the other window tests: leaks of the system libraries under SDL2 are theirs.
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan.supp:print_suppressions=0"
if grep -q -a __asan_init "$demo"; then
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"  # see sdl_renderer_e2e.sh
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/nimbrel-gpu-e2e.XXXXXX")
xvfb_pid=""
demo_pid=""
stop_demo() {
    if [ -n "$demo_pid" ]; then
        kill "$demo_pid" 2>/dev/null || true
        wait "$demo_pid" 2>/dev/null || true
        demo_pid=""
    fi
}
cleanup() {
    stop_demo
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

wait_for() {
    local tries=$(($1 * 10))
    shift
    while [ "$tries" -gt 0 ]; do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
        tries=$((tries - 1))
    done
    return 1
}

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
wait_for 10 test -s "$work/display" || { echo "demo_gpu_e2e: FAILED: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
unset WAYLAND_DISPLAY

# count_pixels PPM PYTHON-CONDITION-ON-r,g,b: how many pixels of the capture satisfy it.
count_pixels() {
    python3 - "$1" "$2" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
fields, pos = [], 0
while len(fields) < 4:  # P6, width, height, maximum; comments never appear in import's output
    while data[pos:pos + 1].isspace():
        pos += 1
    end = pos
    while not data[end:end + 1].isspace():
        end += 1
    fields.append(data[pos:end])
    pos = end
pos += 1
assert fields[0] == b"P6" and fields[3] == b"255", "an 8-bit binary PPM expected"
pixels = data[pos:]
condition = compile(sys.argv[2], "condition", "eval")
print(sum(1 for i in range(0, len(pixels), 3)
          if eval(condition, {}, {"r": pixels[i], "g": pixels[i + 1], "b": pixels[i + 2]})))
PY
}

failures=0
# play NAME KEYS... : starts the demo with the given arguments, points at (60, 70), presses
# Return KEYS times, waits for the particles to move, captures the screen.
play() {
    local name=$1 presses=$2
    shift 2
    "$demo" --renderer gpu "$@" >"$work/$name.out" 2>"$work/$name.log" &
    demo_pid=$!
    if ! wait_for 20 xdotool search --classname Nimbrel_TestApp; then
        echo "demo_gpu_e2e: FAILED: $name: no window" >&2
        cat "$work/$name.log" >&2
        failures=$((failures + 1))
        stop_demo
        return 1
    fi
    sleep 0.5
    xdotool mousemove 60 70
    for _ in $(seq "$presses"); do
        xdotool key Return
        sleep 0.03
    done
    sleep 1.5
    import -window root -depth 8 "ppm:$work/$name.ppm"
    stop_demo
    if ! grep -q '^nimbrel-demo: drawing the particles with the GPU renderer "' "$work/$name.log"; then
        echo "demo_gpu_e2e: FAILED: $name: no GPU renderer reported:" >&2
        cat "$work/$name.log" >&2
        failures=$((failures + 1))
        return 1
    fi
    echo "demo_gpu_e2e: $name: $(head -n 1 "$work/$name.log")"
}

# expect NAME WHAT MINIMUM CONDITION
expect() {
    local count
    count=$(count_pixels "$work/$1.ppm" "$4")
    if [ "$count" -ge "$3" ]; then
        echo "demo_gpu_e2e: ok: $1: $count pixels of $2"
    else
        echo "demo_gpu_e2e: FAILED: $1: $count pixels of $2, at least $3 expected" >&2
        failures=$((failures + 1))
    fi
}

# "Water": its particles start at (0, 250, 250) and change by one unit in 1000 steps.
if play water 30; then
    expect water "Water's colour (0, 250, 250)" 10 "r == 0 and g == 250 and b == 250"
fi
# The effect: a yellow-to-red fountain and a blended blue mist, both at fixed places.
if play effect 10 "$effect"; then
    expect effect "the fountain's red" 30 "r == 255 and b < 60 and g < 250"
    expect effect "the mist's blue, averaged" 10 "b > 100 and b > r + 40"
fi
[ "$failures" = 0 ]
