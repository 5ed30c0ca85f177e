#!/usr/bin/env bash
# End-to-end run of nimbrel-demo in a real window: a virtual X server (Xvfb) with a light window
# manager (openbox, so the window has real frame borders), the pointer and the keys driven by
# xdotool, the screen captured by ImageMagick's import, the window closed as a user would, with
# a close request through the window manager.
#
#   tests/e2e/demo_e2e.sh [--tsan] PATH/TO/nimbrel-demo
#
# --tsan: the binary is built with ThreadSanitizer; any report it prints fails the run.
# Exit status: 0 passed, 1 failed, 77 skipped (no Xvfb here).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/window_test_lib.sh"
e2e_start demo_e2e "$@"

# --- Without a display: exit code 2 and the reason on standard error -------------------------
set +e
env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR timeout $((20 * slow)) "$demo" \
    >"$work/nodisplay.out" 2>"$work/nodisplay.log"
code=$?
set -e
if [ "$code" = 2 ]; then pass "without a display the exit code is 2"; else
    fail "without a display: expected exit code 2, got $code"; fi
if grep -q "^nimbrel-demo: cannot show the window: " "$work/nodisplay.log"; then
    pass "without a display the reason is on standard error"
else
    fail "without a display: expected the reason on standard error, got: $(cat "$work/nodisplay.log")"
fi
[ -s "$work/nodisplay.out" ] && fail "without a display: standard output should stay empty"
no_tsan_reports "$work/nodisplay.log" || true

# --- A virtual screen with a window manager ---------------------------------------------------
start_display

# --- The demo -------------------------------------------------------------------------------
open_demo

title=$(xprop -id "$window" _NET_WM_NAME | sed -n 's/.* = "\(.*\)"$/\1/p')
[ "$title" = "Nimbrel" ] && pass "the window is titled Nimbrel" ||
    fail "expected the title \"Nimbrel\", got \"$title\""

# The client area's place on the screen, and the frame the window manager put around it.
client_geometry
read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS |
    sed -n 's/.* = \([0-9]*\), \([0-9]*\), \([0-9]*\), \([0-9]*\)$/\1 \2 \3 \4/p')
echo "demo_e2e: client ${client_w}x${client_h} at ($client_x, $client_y), frame l$left r$right t$top b$bottom"
if [ $((client_w + left + right)) = 1024 ] && [ $((client_h + top + bottom)) = 768 ]; then
    pass "the outer size is 1024 by 768"
else
    fail "expected an outer size of 1024 by 768, got $((client_w + left + right)) by $((client_h + top + bottom))"
fi
if [ $((client_x - left)) = 0 ] && [ $((client_y - top)) = 0 ]; then
    pass "the window's outer corner is at (0, 0)"
else
    fail "expected the outer corner at (0, 0), got ($((client_x - left)), $((client_y - top)))"
fi

# Pour: the pointer over the cup (client x 0 to 100, y 50 to 150), Return pressed many times.
pointer_x=$((client_x + 50))
pointer_y=$((client_y + 70))
timeout 10 xdotool windowactivate --sync "$window" >/dev/null 2>&1 ||
    timeout 10 xdotool windowfocus --sync "$window" || die "the window could not be given the focus"
timeout 10 xdotool mousemove --sync "$pointer_x" "$pointer_y" || die "the pointer could not be moved"
sleep 0.5
xdotool key --delay 30 --repeat 40 Return
sleep $((2 * slow))
import -window root "$work/pour.png"

below=$(count_pixels "$work/pour.png" $((pointer_x - 60)) "$pointer_y" $((pointer_x + 60)) $((pointer_y + 110)) 0 250 250)
[ "$below" -ge 10 ] && pass "$below pixels of the start colour just below the pointer" ||
    fail "expected at least 10 pixels of colour (0, 250, 250) just below the pointer, got $below"
white=$(count_pixels "$work/pour.png" "$client_x" "$client_y" $((client_x + 200)) $((client_y + 13)) 255 255 255)
black=$(count_pixels "$work/pour.png" "$client_x" "$client_y" $((client_x + 200)) $((client_y + 13)) 0 0 0)
if [ "$white" -ge 500 ] && [ "$black" -ge 50 ]; then
    pass "the status line is drawn at the top-left ($white white and $black black pixels)"
else
    fail "expected the status line (black on white) at the top-left, got $white white and $black black pixels"
fi

# Blend: after Space every particle over the black background is drawn half as bright.
xdotool key space
xdotool key --delay 30 --repeat 20 Return
sleep $((1 * slow))
import -window root "$work/blend.png"
inside() { count_pixels "$work/blend.png" "$client_x" $((client_y + 13)) $((client_x + client_w)) $((client_y + client_h)) "$@"; }
blended=$(inside 0 125 125)
bright=$(inside 0 250 250)
if [ "$blended" -ge 10 ] && [ "$bright" = 0 ]; then
    pass "after Space the particles are blended ($blended pixels of (0, 125, 125), none of the start colour)"
else
    fail "after Space expected blended pixels (0, 125, 125) and none of (0, 250, 250), got $blended and $bright"
fi

# Close as a window manager would: a close request to the window. The program must end with
# exit code 1 within two seconds.
kill -0 "$demo_pid" 2>/dev/null || die "the demo ended before it was closed"
start=$(date +%s%N)
wmctrl -i -c "$window"
while kill -0 "$demo_pid" 2>/dev/null && [ $(( ($(date +%s%N) - start) / 1000000 )) -lt 10000 ]; do
    sleep 0.02
done
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
set +e
if kill -0 "$demo_pid" 2>/dev/null; then
    fail "the demo still runs 10 s after the close request"
    code=none
else
    wait "$demo_pid"
    code=$?
fi
set -e
demo_pid=""
[ "$code" = 1 ] && pass "closing the window exits with code 1" ||
    fail "expected exit code 1 after closing the window, got $code"
[ "$elapsed" -le 2000 ] && pass "the demo ended ${elapsed} ms after the close request" ||
    fail "expected the demo to end within 2000 ms of the close request, took $elapsed ms"
no_tsan_reports "$work/demo.log" && [ "$tsan" = 1 ] && pass "no ThreadSanitizer reports"

if [ "$failures" -ne 0 ]; then
    [ -s "$work/demo.log" ] && { echo "--- demo's standard error" >&2; tail -n 40 "$work/demo.log" >&2; }
    echo "demo_e2e: $failures check(s) failed" >&2
    exit 1
fi
echo "demo_e2e: all checks passed"
