#!/usr/bin/env bash
# The installed package as outside projects use it:
#   1. every installed header compiles on its own (nothing it includes was left out);
#   2. a project that draws finds the engine and render components with CMake, and the same
#      program builds with pkg-config alone, as does the README's whole program; the
#      SDL_Renderer example builds against effects;
#   3. a tree configured without the drawing library (so without libpng) installs a package
#      whose engine component an engine-only project finds, with libpng's lookup disabled, and a
#      program that uses every function the engine's headers declare links with the engine
#      library alone;
#   4. a program compiled and linked with -ffast-math, whose start-up code turns on
#      flush-to-zero for the whole process, steps the same particles as a plain build of it,
#      into subnormal speeds, and gets its own mode back from the engine.
# Usage: check_package.sh RELEASE_BUILD_DIR WORK_DIR [JOBS]
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
work=$2
jobs=${3:-2}
rm -rf "$work"
mkdir -p "$work"

fail() { echo "check_package: $*" >&2; exit 1; }
quiet() { "$@" >"$work/last.log" 2>&1 || { cat "$work/last.log"; fail "failed: $*"; }; }

prefix=$work/install
quiet cmake --install "$build" --prefix "$prefix"

echo "-- every installed header compiles on its own"
headers=$(cd "$prefix/include" && find nimbrel -name '*.h' | sort)
[ -n "$headers" ] || fail "no headers installed"
printf '%s\n' $headers | xargs -P "$jobs" -I{} sh -c \
    'printf "#include <{}>\n" | c++ -std=c++20 -fsyntax-only -Wall -Wextra -I"$0" -x c++ - ||
     { echo "check_package: {} does not compile on its own" >&2; exit 255; }' "$prefix/include"
internal=$(printf '%s\n' $headers | grep '/detail/' || true)
[ -z "$internal" ] || fail "internal headers installed: $internal"

echo "-- a project that draws: CMake components engine and render"
quiet cmake -S "$root/examples/consumer" -B "$work/draws" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCONSUMER_DRAWS=ON
quiet cmake --build "$work/draws"
"$work/draws/fountain"
"$work/draws/fountain_picture"

echo "-- the SDL_Renderer example: CMake components effects and render, and SDL2"
quiet cmake -S "$root/examples/sdl_renderer" -B "$work/sdl-renderer" -G Ninja \
    -DCMAKE_PREFIX_PATH="$prefix"
quiet cmake --build "$work/sdl-renderer"
[ -x "$work/sdl-renderer/nimbrel-sdl-renderer" ] || fail "the SDL_Renderer example was not built"

echo "-- the README's whole program, through pkg-config"
awk '/^<!-- check_package.sh builds/ { marked = 1; next }
     marked && /^```cpp/ { inside = 1; next }
     inside && /^```/ { exit }
     inside { print }' "$root/README.md" >"$work/readme_program.cpp"
[ -s "$work/readme_program.cpp" ] || fail "no program found in the README"
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# shellcheck disable=SC2046
c++ -std=c++20 -Wall -Wextra "$work/readme_program.cpp" -o "$work/readme_program" \
    $(pkg-config --cflags --libs nimbrel-effects)
"$work/readme_program" "$root/effects/water.json"

echo "-- the drawing consumer through pkg-config"
# shellcheck disable=SC2046
c++ -std=c++20 "$root/examples/consumer/fountain_picture.cpp" -o "$work/fountain_picture_pc" \
    $(pkg-config --cflags --libs nimbrel-render)
"$work/fountain_picture_pc"

echo "-- an engine-only project on a tree built without libpng"
quiet cmake -S "$root" -B "$work/engine-tree" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DNIMBREL_BUILD_RENDER=OFF -DNIMBREL_BUILD_TESTS=OFF -DNIMBREL_INSTALL=ON
quiet cmake --build "$work/engine-tree" -j "$jobs"
quiet cmake --install "$work/engine-tree" --prefix "$work/engine-install"
[ ! -e "$work/engine-install/lib/cmake/nimbrel/nimbrel-surface-targets.cmake" ] ||
    fail "the engine-only tree installed the surface component"
quiet cmake -S "$root/examples/consumer" -B "$work/engine-only" -G Ninja \
    -DCMAKE_PREFIX_PATH="$work/engine-install" -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON
quiet cmake --build "$work/engine-only"
"$work/engine-only/fountain"
echo "-- every function the engine declares links from the engine library alone"
quiet python3 "$root/tests/package/engine_links_alone.py" "$work/engine-install" "$work/engine-links"
# Asking that package for drawing must fail with a message naming the component.
if cmake -S "$root/examples/consumer" -B "$work/engine-only-draws" -G Ninja \
    -DCMAKE_PREFIX_PATH="$work/engine-install" -DCONSUMER_DRAWS=ON >"$work/last.log" 2>&1; then
    fail "the engine-only package claimed to have the render component"
fi
grep -q 'component "render" was not built' "$work/last.log" ||
    { cat "$work/last.log"; fail "no clear message for the missing render component"; }

echo "-- a -ffast-math program steps the same particles as a plain one"
for variant in plain fast-math; do
    flags=()
    [ "$variant" = fast-math ] && flags=(-DCMAKE_CXX_FLAGS=-ffast-math)
    quiet cmake -S "$root/tests/package/fp_mode" -B "$work/fp-$variant" -G Ninja \
        -DCMAKE_PREFIX_PATH="$prefix" "${flags[@]}"
    quiet cmake --build "$work/fp-$variant"
    "$work/fp-$variant/drag_to_subnormal" >"$work/fp-$variant.out"
    before=$(sed -n 's/^caller flush bits before: //p' "$work/fp-$variant.out")
    after=$(sed -n 's/^caller flush bits after: //p' "$work/fp-$variant.out")
    [ -n "$before" ] && [ "$before" = "$after" ] ||
        fail "$variant: the engine did not give the caller its mode back ($before, then $after)"
done
case $(uname -m) in
x86_64 | i?86 | aarch64)
    [ "$(sed -n 's/^caller flush bits before: //p' "$work/fp-fast-math.out")" != 0 ] ||
        fail "linking with -ffast-math did not turn flush-to-zero on: the check proves nothing"
    ;;
esac
# A subnormal float has exponent bits 0 and a mantissa that is not: some speed must be one.
awk 'function subnormal(bits) { return bits ~ /^[08]0[0-7]/ && bits !~ /^[08]0000000$/ }
     $1 ~ /^[0-9]+$/ && (subnormal($4) || subnormal($5)) { found = 1 }
     END { exit !found }' "$work/fp-plain.out" || fail "the plain build reached no subnormal speed"
if ! diff <(grep -v '^caller' "$work/fp-plain.out") <(grep -v '^caller' "$work/fp-fast-math.out") \
    >"$work/fp.diff"; then
    head -20 "$work/fp.diff"
    fail "the -ffast-math program stepped other particles than the plain one"
fi

echo "check_package: all passed"
