#!/usr/bin/env bash
# The drawing peer against Nimbrel's fire frame in one run, on one core, in interleaved rounds:
# each round runs the peer (main.lua under Xvfb, Mesa's llvmpipe rasterising on the calling
# thread: LP_NUM_THREADS=0) and then Nimbrel's fire frame benchmark, so that both see the same
# load. Prints every round, then the medians.
# Usage: bench/peer_draw/run.sh BUILD [ROUNDS [CORE]]
#   BUILD  a build with the benchmarks, e.g. build/release
#   ROUNDS default 3; CORE the core both are pinned to, default the last one
set -euo pipefail

bench=${1:-}/bench/render/fire_frame_benchmark
if [ $# -lt 1 ] || [ ! -x "$bench" ]; then
    echo "usage: $0 BUILD [ROUNDS [CORE]]  (BUILD/bench/render/fire_frame_benchmark missing)" >&2
    exit 2
fi
for tool in love xvfb-run taskset python3; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is not installed" >&2; exit 2; }
done
here=$(cd "$(dirname "$0")" && pwd)
bench=$(realpath "$bench")
rounds=${2:-3}
core=${3:-$(($(nproc) - 1))}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "machine: nproc $(nproc), $(lscpu | sed -n 's/^Model name: *//p'), pinned to core $core"
echo "load before: $(uptime)"
for round in $(seq "$rounds"); do
    LP_NUM_THREADS=0 xvfb-run -a taskset -c "$core" love "$here" 20 >"$work/peer-$round.txt"
    taskset -c "$core" "$bench" --benchmark_filter='FireFrame/(rows|per_pixel_calls)' \
        --benchmark_format=csv 2>/dev/null >"$work/nimbrel-$round.csv"
    echo "round $round done, load: $(uptime | sed 's/.*load average: //')"
done
echo "load after: $(uptime)"

python3 - "$work" "$rounds" <<'PY'
import csv, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
frames, updates, live, renderer = [], [], [], ""
ours = {}
for r in range(1, rounds + 1):
    for line in open(f"{work}/peer-{r}.txt"):
        fields = line.split()
        if fields[0] == "renderer":
            renderer = " ".join(fields[1:])
        elif fields[0] == "peer_draw":
            frames.append(float(fields[2]))
            updates.append(float(fields[3]))
            live.append(int(fields[4]))
    rows = [row for row in csv.reader(open(f"{work}/nimbrel-{r}.csv")) if row]
    header = rows[0]
    for row in rows[1:]:
        record = dict(zip(header, row))
        ours.setdefault(record["name"].strip('"'), []).append(float(record["real_time"]))
def cell(values):
    return "%7.1f ms (%.1f-%.1f)" % (statistics.median(values), min(values), max(values))
print(f"\npeer renderer: {renderer}")
print(f"a frame at about {statistics.median(live)} live particles, median (min-max)")
print(f"  {'peer: LOVE ParticleSystem update + clear + draw + finish':58} {cell(frames)}")
print(f"  {'  of which its update':58} {cell(updates)}")
for name in sorted(ours):
    print(f"  {'nimbrel: ' + name:58} {cell(ours[name])}")
PY
