#!/usr/bin/env bash
# End-to-end run of nimbrel-demo as a player of an effect, in a real window under Xvfb: the
# line of its keys shows at the bottom, Return fires the effect's burst again, P pauses the
# scene (two captures apart are the same) and resumes it, R restarts it (its first burst plays
# again).
#
#   tests/e2e/demo_player_e2e.sh [--tsan] PATH/TO/nimbrel-demo
#
# Exit status: 0 passed, 1 failed, 77 skipped (no Xvfb here).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/window_test_lib.sh"
e2e_start demo_player_e2e "$@"

# A burst of red particles at the start that is gone after 30 steps (under 2 seconds).
cat >"$work/burst.json" <<'JSON'
{
  "nimbrel_effect": 1,
  "emitters": [
    {"name": "Burst", "type": "spot", "capacity": 2000, "lifetime": 30, "position": [400, 300],
     "speed": 2, "speed_spread": 1.5, "bursts": [{"count": 400}],
     "start_color": [255, 0, 0], "end_color": [255, 0, 0], "blend_mode": "add"}
  ]
}
JSON

start_display
open_demo "$work/burst.json"
client_geometry
timeout 10 xdotool windowactivate --sync "$window" >/dev/null 2>&1 ||
    timeout 10 xdotool windowfocus --sync "$window" || die "the window could not be given the focus"

capture() { import -window root "$work/$1.png"; }
# Red pixels of capture NAME in the client area below the status line.
red() {
    count_pixels "$work/$1.png" "$client_x" $((client_y + 27)) $((client_x + 1000)) \
        $((client_y + 700)) 255 0 0
}
# The client area's pixels of capture NAME, as a checksum.
picture() {
    convert "$work/$1.png" -crop 1000x680+$client_x+$((client_y + 27)) +repage rgb:- | md5sum
}

sleep $((3 * slow))
capture start
keys=$(count_pixels "$work/start.png" "$client_x" $((client_y + client_h - 13)) \
    $((client_x + 600)) $((client_y + client_h)) 255 255 255)
[ "$keys" -ge 200 ] && pass "the keys' line shows at the bottom ($keys white pixels)" ||
    fail "expected the keys' line at the bottom, got $keys white pixels"
gone=$(red start)
[ "$gone" -le 5 ] && pass "the first burst is gone" || fail "expected the burst gone, got $gone red pixels"

xdotool key Return
sleep $((1 * slow))
xdotool key p
sleep 1
capture paused1
sleep $((1 * slow))
capture paused2
fired=$(red paused1)
[ "$fired" -ge 50 ] && pass "Return fires the burst again ($fired red pixels)" ||
    fail "expected the burst after Return, got $fired red pixels"
[ "$(picture paused1)" = "$(picture paused2)" ] && pass "P pauses: two captures a second apart are the same" ||
    fail "paused, the picture changed"

xdotool key p
sleep $((3 * slow))
capture resumed
left=$(red resumed)
[ "$left" -le 5 ] && pass "P again resumes: the burst runs out" ||
    fail "after resuming expected the burst gone, got $left red pixels"

xdotool key r
sleep $((1 * slow))
capture restarted
again=$(red restarted)
[ "$again" -ge 50 ] && pass "R restarts: the first burst plays again ($again red pixels)" ||
    fail "expected the restarted burst, got $again red pixels"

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
    echo "demo_player_e2e: $failures check(s) failed" >&2
    exit 1
fi
echo "demo_player_e2e: all checks passed"
