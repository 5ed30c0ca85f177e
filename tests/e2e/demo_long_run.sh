#!/usr/bin/env bash
# A long run of the demo in a real window under Xvfb: continuous emission (Return), the mouse
# sweeping over the window and blending toggled (Space), then the window closed. Meant for a
# build with ThreadSanitizer, where it shows that the timer thread's steps and the main thread's
# frames, paints and emissions never race; it passes when the demo exits with 1 (the window was
# closed) and the sanitizer reported nothing.
#
#   tests/e2e/demo_long_run.sh NIMBREL_DEMO [SECONDS]
#
# SECONDS (default 60, or NIMBREL_LONG_RUN_SECONDS) is how long the input goes on. Needs Xvfb,
# openbox, xdotool, wmctrl and xdpyinfo (script/bootstrap installs them). The demo's standard
# error is kept in a temporary folder, printed on failure.
set -euo pipefail

demo=${1:?usage: $0 NIMBREL_DEMO [SECONDS]}
seconds=${2:-${NIMBREL_LONG_RUN_SECONDS:-60}}
[ -x "$demo" ] || { echo "long run: $demo is not an executable" >&2; exit 2; }

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    if [ -n "${NIMBREL_LONG_RUN_KEEP:-}" ]; then cp -r "$work" "$NIMBREL_LONG_RUN_KEEP"; fi
    rm -rf "$work"
}
trap cleanup EXIT

# A display number nobody uses.
display=""
for n in $(seq 70 130); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "long run: no free X display number" >&2; exit 1; }
export DISPLAY=$display

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "long run: Xvfb did not start" >&2; cat "$work/xvfb.log"; exit 1; }
# A window manager gives the window its frame and turns a close request into WM_DELETE_WINDOW.
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 0.5

export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
"$demo" 2>"$work/demo.err" &
demo_pid=$!

fail() {
    echo "long run: FAILED: $*" >&2
    echo "---- standard error of the demo" >&2
    cat "$work/demo.err" >&2
    kill "$demo_pid" 2>/dev/null || true
    exit 1
}

window=""
for _ in $(seq 300); do
    window=$(xdotool search --name '^Nimbrel$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$demo_pid" 2>/dev/null || fail "the demo ended before its window appeared"
    sleep 0.1
done
[ -n "$window" ] || fail "no window titled Nimbrel appeared"
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
# The client area's screen position and size.
X=$(xwininfo -id "$window" | sed -n 's/^ *Absolute upper-left X: *//p')
Y=$(xwininfo -id "$window" | sed -n 's/^ *Absolute upper-left Y: *//p')
WIDTH=$(xwininfo -id "$window" | sed -n 's/^ *Width: *//p')
HEIGHT=$(xwininfo -id "$window" | sed -n 's/^ *Height: *//p')

xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
sleep 0.2

# Particles lit in the client area below the status line (one text row), now.
lit_pixels() {
    import -window root "$work/screen.png"
    convert "$work/screen.png" -crop "${WIDTH}x$((HEIGHT - 24))+${X}+$((Y + 24))" +repage \
        -colorspace gray -threshold 1% -format '%[fx:round(mean*w*h)]' info:
}

# The mouse sweeps back and forth over the cup (client x 10 to 90, y 20 to 60), so that the
# particles land in it and stay in sight; Return is pressed four times a second and Space every
# five seconds. The message loop handles one message per frame and a frame waits for a running
# step, so under ThreadSanitizer, whose steps of a few hundred particles outlast the 60 ms tick,
# a faster pace only queues input that the close would then wait behind.
start=$(date +%s)
presses=0
toggles=0
step=0
most_lit=0
while [ $(( $(date +%s) - start )) -lt "$seconds" ]; do
    kill -0 "$demo_pid" 2>/dev/null || fail "the demo ended during the run"
    step=$((step + 1))
    mx=$(( X + 10 + (step * 7) % 80 ))
    my=$(( Y + 20 + (step * 13) % 40 ))
    xdotool mousemove "$mx" "$my" key Return
    presses=$((presses + 1))
    if [ $((step % 20)) -eq 0 ]; then
        xdotool key space
        toggles=$((toggles + 1))
    fi
    if [ $((step % 40)) -eq 0 ]; then
        lit=$(lit_pixels)
        [ "$lit" -gt "$most_lit" ] && most_lit=$lit
    fi
    sleep 0.25
done

kill -0 "$demo_pid" 2>/dev/null || fail "the demo ended during the run"
lit=$(lit_pixels)
[ "$lit" -gt "$most_lit" ] && most_lit=$lit
# The key presses arrived: particles were drawn.
[ "$most_lit" -gt 0 ] || fail "no particle was ever drawn: the key presses did not arrive"
wmctrl -c Nimbrel || fail "could not ask the window to close"
status=0
for _ in $(seq 600); do
    kill -0 "$demo_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$demo_pid" 2>/dev/null && fail "the demo did not end within a minute of the close"
wait "$demo_pid" || status=$?

if grep -q "ThreadSanitizer" "$work/demo.err"; then fail "ThreadSanitizer reported a problem"; fi
[ "$status" -eq 1 ] || fail "expected exit status 1 after the window was closed, got $status"
echo "long run: ok: ${seconds} s, $presses presses of Return, $toggles of Space, mouse sweeping," \
     "up to $most_lit particle pixels lit; no sanitizer report, exit status 1"
