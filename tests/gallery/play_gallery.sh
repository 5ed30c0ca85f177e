#!/usr/bin/env bash
# Checks every gallery effect with nimbrel-sim --check, plays its script and compares the
# picture with the one committed under docs/gallery, byte for byte: the pictures in the README
# are what the effect files give, in every build.
# Usage: play_gallery.sh NIMBREL_SIM SOURCE_DIR
set -euo pipefail

sim=$(realpath "$1")
source_dir=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
count=0
for script in "$source_dir"/docs/gallery/*.sim; do
    name=$(basename "$script" .sim)
    effect="$source_dir/effects/$name.json"
    count=$((count + 1))
    if ! "$sim" --check "$effect"; then
        echo "FAIL: $name: effects/$name.json does not check" >&2
        status=1
        continue
    fi
    (cd "$work" && "$sim" --effect "$effect" "$script" >/dev/null)
    if ! cmp -s "$work/$name.png" "$source_dir/docs/gallery/$name.png"; then
        echo "FAIL: $name: the picture differs from docs/gallery/$name.png" >&2
        echo "      (after a deliberate change, copy $name.png from a run of the script)" >&2
        status=1
        continue
    fi
    echo "ok: $name"
done
if [ "$count" -eq 0 ]; then
    echo "FAIL: no gallery scripts in $source_dir/docs/gallery" >&2
    exit 1
fi
exit $status
