#!/usr/bin/env bash
# The graph view against the simulated station, in real time: a measurement
# of three channels, then Tab into the graph view, zoom and scroll of the
# time axis, a curve switched off and on, a display's settings dialog and
# the graph saved as a BMP picture (PrintScreen). Screenshots and DEMO.BMP
# go to OUT.
# Usage: tools/examples/graph-demo.sh [OUT] [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(mkdir -p "${1:-demo-shots}" && cd "${1:-demo-shots}" && pwd)
build=$(cd "${2:-$here/../../build}" && pwd)
work=$(mktemp -d)
station=""
trap 'kill $station 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/c"
"$build/kvor-station" --link "$work/link" --state "$work/state" --speed 10 \
  >"$work/station.log" 2>&1 &
station=$!
for _ in $(seq 50); do [ -e "$work/link" ] && break; sleep 0.1; done
cd "$out"
"$build/kvor" --headless --drive "C=$work/c" --com "1=$work/link" --script "$here/graph.kvs"
cp "$work/c/DEMO.BMP" "$out/"
echo "screenshots and DEMO.BMP in $out"
