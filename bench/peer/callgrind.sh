#!/usr/bin/env bash
# Instructions per particle of the warp set at 100,000 particles, the peer's update against
# Nimbrel's PeerSet benchmarks, counted by callgrind, which the machine's load does not move.
# Each side runs twice, with N and 2N updates (steps); the difference of the two totals, over
# N * 100,000, leaves out start-up and set-up. Nimbrel's count includes putting the pool back
# before each step (a 2 MB copy, well under one instruction a particle).
# Usage: bench/peer/callgrind.sh BUILD [N]   (N default 20)
set -euo pipefail

if [ $# -lt 1 ] || [ ! -x "$1/bench/step/nimbrel_step_benchmarks" ]; then
    echo "usage: $0 BUILD [N]  (BUILD/bench/step/nimbrel_step_benchmarks missing)" >&2
    exit 2
fi
for tool in love xvfb-run valgrind; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is not installed" >&2; exit 2; }
done
here=$(cd "$(dirname "$0")" && pwd)
bench=$(realpath "$1/bench/step/nimbrel_step_benchmarks")
n=${2:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

total() {  # the largest total among the run's callgrind files (love's own process)
    local t
    t=$(grep -h '^totals:' "$work"/"$1".* 2>/dev/null | awk '{print $2}' | sort -n | tail -1)
    [ -n "$t" ] || { echo "$0: the $1 run counted nothing" >&2; exit 1; }
    echo "$t"
}
count() {  # name, command...
    local name=$1
    shift
    valgrind --tool=callgrind --callgrind-out-file="$work/$name.%p" "$@" >/dev/null 2>&1 ||
        { echo "$0: the $name run failed" >&2; exit 1; }
    total "$name"
}
peer() { xvfb-run -a valgrind --tool=callgrind --callgrind-out-file="$work/$1.%p" \
    love "$here" 1 peerset "$2" >/dev/null 2>&1; total "$1"; }

per_particle() { python3 -c "print('%.1f' % (($2 - $1) / ($3 * 100000)))"; }

p1=$(peer peer1 "$n")
p2=$(peer peer2 $((2 * n)))
echo "peer: LOVE ParticleSystem:update, the whole set     $(per_particle "$p1" "$p2" "$n") instructions a particle"
for name in Step StepLooks StepEachLook; do
    a=$(NIMBREL_PEERSET_STEPS=$n count "$name-1" "$bench" --benchmark_filter="^PeerSet/$name/")
    b=$(NIMBREL_PEERSET_STEPS=$((2 * n)) count "$name-2" "$bench" \
        --benchmark_filter="^PeerSet/$name/")
    echo "nimbrel: PeerSet/$name $(per_particle "$a" "$b" "$n") instructions a particle"
done
