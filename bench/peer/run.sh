#!/usr/bin/env bash
# The peer against Nimbrel's step in one run, on one core, in interleaved rounds: each round
# runs the peer's update (main.lua, under Xvfb) and then Nimbrel's step benchmarks at the same
# three sizes, so that both see the same load, and the full warp set (gravity, damping, radial
# and tangential acceleration, a four-colour gradient, a three-point size curve) at 100,000
# against Nimbrel's PeerSet benchmarks. Prints every round, then the medians and the ratios.
# Usage: bench/peer/run.sh BUILD [ROUNDS [CORE]]
#   BUILD  a build with the benchmarks (-DNIMBREL_BUILD_BENCHMARKS=ON), e.g. build/release
#   ROUNDS default 5; CORE the core both are pinned to, default the last one
set -euo pipefail

if [ $# -lt 1 ] || [ ! -x "$1/bench/step/nimbrel_step_benchmarks" ]; then
    echo "usage: $0 BUILD [ROUNDS [CORE]]  (BUILD/bench/step/nimbrel_step_benchmarks missing)" >&2
    exit 2
fi
for tool in love xvfb-run taskset python3; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is not installed" >&2; exit 2; }
done
here=$(cd "$(dirname "$0")" && pwd)
bench=$(realpath "$1/bench/step/nimbrel_step_benchmarks")
rounds=${2:-5}
core=${3:-$(($(nproc) - 1))}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "machine: nproc $(nproc), $(lscpu | sed -n 's/^Model name: *//p'), pinned to core $core"
echo "load before: $(uptime)"
for round in $(seq "$rounds"); do
    # Xvfb itself runs unpinned; only the peer's process shares the core with Nimbrel's.
    xvfb-run -a taskset -c "$core" love "$here" 1 |
        sed "s/^\(peer\|peerset\) \([0-9]*\) 1 /\1 \2 $round /" >>"$work/peer.txt"
    taskset -c "$core" "$bench" --benchmark_filter='^(Step/(GravityDamping|NonPair)/|PeerSet/)' \
        --benchmark_min_time=0.1 --benchmark_format=csv 2>/dev/null >"$work/nimbrel-$round.csv"
    echo "round $round done, load: $(uptime | sed 's/.*load average: //')"
done
echo "load after: $(uptime)"

python3 - "$work" "$rounds" <<'PY'
import csv, statistics, sys, re
work, rounds = sys.argv[1], int(sys.argv[2])
peer, peerset = {}, []
for line in open(f"{work}/peer.txt"):
    kind, size, _, ns = line.split()
    if kind == "peerset":
        peerset.append(float(ns))
    else:
        peer.setdefault(int(size), []).append(float(ns))
ours = {}
for r in range(1, rounds + 1):
    rows = [row for row in csv.reader(open(f"{work}/nimbrel-{r}.csv")) if row]
    header = rows[0]
    for row in rows[1:]:
        record = dict(zip(header, row))
        ns = record.get("ns_per_particle", "")
        if ns:
            ours.setdefault(record["name"].strip('"'), []).append(float(ns) * 1e9)
print("\nns per particle, median of %d rounds (min-max)" % rounds)
def cell(values):
    return "%6.2f (%.2f-%.2f)" % (statistics.median(values), min(values), max(values))
for size in sorted(peer):
    print(f"\n{size} particles")
    print(f"  {'peer: LOVE ParticleSystem:update, gravity + damping + colours':62} {cell(peer[size])}")
    for name in sorted(ours):
        m = re.match(r"Step/(\w+)/(\D+)(\d+)$", name)
        if m and int(m.group(3)) == size:
            print(f"  {'nimbrel: ' + m.group(1) + ' on ' + m.group(2):62} {cell(ours[name])}")
print("\nThe warp set at 100000 particles (ratio: Nimbrel's median over the peer's)")
base = statistics.median(peerset)
print(f"  {'peer: LOVE ParticleSystem:update, the whole set':62} {cell(peerset)}")
for name in ("Step", "StepLooks", "StepEachLook"):
    values = ours.get(f"PeerSet/{name}/Screen100000")
    if values:
        ratio = statistics.median(values) / base
        print(f"  {'nimbrel: PeerSet/' + name:62} {cell(values)}  x{ratio:.2f}")
PY
