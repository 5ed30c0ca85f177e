# Shared by the window tests of nimbrel-demo (demo_e2e.sh, demo_reload_e2e.sh, demo_gpu_e2e.sh):
# sourced, not run.
#
#   e2e_start NAME "$@"     reads [--tsan] PATH/TO/nimbrel-demo, checks the tools, and sets demo,
#                           tsan, slow (how much longer every wait may be), here (tests/e2e) and
#                           work (a folder of captures and logs, removed at exit unless
#                           NIMBREL_E2E_KEEP is set). Exits 77 without Xvfb.
#   pass / fail / die TEXT  report; die ends the run at once with the logs in $work.
#   wait_for SECONDS CMD... polls CMD every 0.1 s until it succeeds.
#   no_tsan_reports FILE    fails when ThreadSanitizer reported in FILE.
#   start_display           Xvfb with openbox as its window manager; sets DISPLAY.
#   find_window             the id of the demo's window into $work/window-id.
#   open_demo ARGUMENTS...  starts the demo (output in $work/demo.out and demo.log) and waits
#                           until its window is shown: sets demo_pid and window.
#   client_geometry         client_x, client_y, client_w, client_h of $window on the screen.
#   count_pixels FILE LEFT TOP RIGHT BOTTOM R G B
#                           pixels of that colour in a box of a capture (screen coordinates,
#                           right and bottom excluded).
#   count_where FILE LEFT TOP RIGHT BOTTOM CONDITION
#                           the same for the pixels where a Python condition on r, g, b holds.
# Processes started go into demo_pid, wm_pid and xvfb_pid; the exit stops them.

e2e_start() {
    e2e_name=$1
    shift
    tsan=0
    if [ "${1:-}" = "--tsan" ]; then
        tsan=1
        shift
    fi
    if [ $# -ne 1 ] || [ ! -x "$1" ]; then
        echo "usage: $0 [--tsan] PATH/TO/nimbrel-demo" >&2
        exit 1
    fi
    demo=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
    if [ "$tsan" = 1 ] && ! grep -q -a __tsan_init "$demo"; then
        echo "$e2e_name: FAILED: --tsan given, but $demo is not built with ThreadSanitizer" >&2
        exit 1
    fi
    for tool in Xvfb openbox xdotool wmctrl xwininfo xprop import convert python3; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            if [ "$tool" = Xvfb ]; then
                echo "$e2e_name: SKIPPED: Xvfb is not installed (script/bootstrap installs it)"
                exit 77
            fi
            echo "$e2e_name: FAILED: $tool is not installed (script/bootstrap installs it)" >&2
            exit 1
        fi
    done

    # In an AddressSanitizer build, leaks of the system libraries under SDL2 are theirs, not ours.
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan.supp:print_suppressions=0"

    # A slow machine (two cores, both kept busy by the demo's polling threads, and a
    # ThreadSanitizer build) needs generous waits; every wait polls for what it needs.
    slow=1
    [ "$tsan" = 1 ] && slow=3

    work=$(mktemp -d "${TMPDIR:-/tmp}/nimbrel-$e2e_name.XXXXXX")
    xvfb_pid=""
    wm_pid=""
    demo_pid=""
    failures=0
    trap e2e_cleanup EXIT
}

e2e_cleanup() {
    for pid in "$demo_pid" "$wm_pid" "$xvfb_pid"; do
        if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
            kill "$pid" 2>/dev/null || true
            # A process stuck past a request to stop must not hold up the run's verdict.
            local tries=50
            while [ "$tries" -gt 0 ] && kill -0 "$pid" 2>/dev/null; do
                sleep 0.1
                tries=$((tries - 1))
            done
            if kill -0 "$pid" 2>/dev/null; then
                echo "$e2e_name: process $pid ($(ps -o comm=,stat=,wchan= -p "$pid" 2>/dev/null)) did not stop in 5 s; killed" >&2
                kill -KILL "$pid" 2>/dev/null || true
            fi
            wait "$pid" 2>/dev/null || true
        fi
    done
    if [ -n "${NIMBREL_E2E_KEEP:-}" ]; then echo "$e2e_name: captures kept in $work"; else rm -rf "$work"; fi
}

pass() { echo "$e2e_name: ok: $*"; }
fail() {
    echo "$e2e_name: FAILED: $*" >&2
    failures=$((failures + 1))
}
die() {
    echo "$e2e_name: FAILED: $*" >&2
    for log in "$work"/*.log; do
        [ -s "$log" ] && { echo "--- $(basename "$log")" >&2; tail -n 40 "$log" >&2; }
    done
    exit 1
}

wait_for() {
    local seconds=$1
    shift
    local tries=$((seconds * 10))
    while [ "$tries" -gt 0 ]; do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
        tries=$((tries - 1))
    done
    return 1
}

no_tsan_reports() {
    if [ "$tsan" = 1 ] && grep -q "WARNING: ThreadSanitizer" "$1"; then
        fail "ThreadSanitizer reported in $(basename "$1"):"
        grep -A 30 "WARNING: ThreadSanitizer" "$1" | head -n 60 >&2
        return 1
    fi
    return 0
}

start_display() {
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    exec 3>&-
    wait_for $((10 * slow)) test -s "$work/display" || die "Xvfb did not start"
    export DISPLAY=":$(head -n 1 "$work/display")"
    unset WAYLAND_DISPLAY
    openbox >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    wait_for $((10 * slow)) wmctrl -m || die "openbox did not start"
}

find_window() { xdotool search --classname Nimbrel_TestApp >"$work/window-id"; }

open_demo() {
    "$demo" "$@" >"$work/demo.out" 2>"$work/demo.log" &
    demo_pid=$!
    wait_for $((30 * slow)) find_window || die "no window of class Nimbrel_TestApp appeared"
    window=$(head -n 1 "$work/window-id")
    wait_for $((10 * slow)) sh -c "xwininfo -id $window | grep -q 'Map State: IsViewable'" ||
        die "the window was never shown"
    sleep 1
}

client_geometry() {
    local info
    info=$(xwininfo -id "$window")
    client_x=$(echo "$info" | sed -n 's/.*Absolute upper-left X: *\(-\?[0-9]*\).*/\1/p')
    client_y=$(echo "$info" | sed -n 's/.*Absolute upper-left Y: *\(-\?[0-9]*\).*/\1/p')
    client_w=$(echo "$info" | sed -n 's/.*Width: *\([0-9]*\).*/\1/p')
    client_h=$(echo "$info" | sed -n 's/.*Height: *\([0-9]*\).*/\1/p')
}

count_pixels() { count_where "$@"; }

# count_where FILE BOX... CONDITION, or FILE BOX... R G B for one colour (compared as bytes,
# which is quicker than evaluating a condition for every pixel).
count_where() {
    convert "$1" -depth 8 "$work/capture.ppm"
    python3 - "$work/capture.ppm" "${@:2}" <<'PY'
import sys
path, (left, top, right, bottom), rest = sys.argv[1], map(int, sys.argv[2:6]), sys.argv[6:]
data = open(path, "rb").read()
fields, pos = [], 0
while len(fields) < 4:  # magic, width, height, maximum, with comments skipped
    while data[pos:pos + 1].isspace():
        pos += 1
    if data[pos:pos + 1] == b"#":
        pos = data.index(b"\n", pos)
        continue
    end = pos
    while not data[end:end + 1].isspace():
        end += 1
    fields.append(data[pos:end])
    pos = end
assert fields[0] == b"P6" and fields[3] == b"255", fields
width, height = int(fields[1]), int(fields[2])
pixels = data[pos + 1:]
if len(rest) == 3:
    want = bytes(map(int, rest))
    test = lambda pixel: pixel == want
else:
    condition = eval("lambda r, g, b: " + rest[0])
    test = lambda pixel: condition(*pixel)
count = 0
for y in range(max(0, top), min(height, bottom)):
    row = pixels[y * width * 3:(y + 1) * width * 3]
    for x in range(max(0, left), min(width, right)):
        if test(row[x * 3:x * 3 + 3]):
            count += 1
print(count)
PY
}
