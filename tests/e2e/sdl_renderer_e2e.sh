#!/usr/bin/env bash
# The SDL_Renderer example under Xvfb (Mesa's software rasteriser behind OpenGL, then SDL's own
# software renderer): each effect plays a fixed number of frames, and the picture read back
# from the renderer must show the particles in the colours the software drawing gives them.
#
#   tests/e2e/sdl_renderer_e2e.sh [--opengl-only] PATH/TO/nimbrel-sdl-renderer EFFECT...
#
# --opengl-only checks on the default renderer alone (Mesa's OpenGL here): SDL's software
# renderer blends geometry less exactly than the tolerances docs/embedding.md states.
#
# Exit status: 0 passed, 1 failed, 77 skipped (no Xvfb here).
set -euo pipefail

renderers=(default --software)
if [ "${1:-}" = --opengl-only ]; then
    renderers=(default)
    shift
fi
if [ $# -lt 2 ] || [ ! -x "$1" ]; then
    echo "usage: $0 [--opengl-only] PATH/TO/nimbrel-sdl-renderer EFFECT..." >&2
    exit 1
fi
program=$1
shift
if ! command -v Xvfb >/dev/null 2>&1; then
    echo "sdl_renderer_e2e: SKIPPED: Xvfb is not installed (script/bootstrap installs it)"
    exit 77
fi

# In an AddressSanitizer build, SDL_Quit unloads libdbus, whose connection is kept for the life
# of the process: its blocks are then in no module LeakSanitizer can name or suppress. Leaks are
# not checked here; the unit tests check the library's under AddressSanitizer.
if grep -q -a __asan_init "$program"; then
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/nimbrel-sdl-e2e.XXXXXX")
xvfb_pid=""
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; echo "sdl_renderer_e2e: FAILED: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
unset WAYLAND_DISPLAY

failures=0
for effect in "$@"; do
    for renderer in "${renderers[@]}"; do
        flags=(--frames 40 --check)
        [ "$renderer" = --software ] && flags+=(--software)
        name="$(basename "$effect"), $renderer renderer"
        if timeout 120 "$program" "$effect" "${flags[@]}" >"$work/out" 2>&1 &&
            grep -q '^check: [1-9][0-9]* particles, [1-9][0-9]* pixels lit, .*, 0 pixels differ$' \
                "$work/out"; then
            echo "sdl_renderer_e2e: ok: $name: $(grep -h '^renderer\|^check' "$work/out" | tr '\n' ' ')"
        else
            echo "sdl_renderer_e2e: FAILED: $name:" >&2
            cat "$work/out" >&2
            failures=$((failures + 1))
        fi
    done
done
[ "$failures" = 0 ]
