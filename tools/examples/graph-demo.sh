#!/usr/bin/env bash
# The graph view against the simulated station, in real time: a measurement
# of three channels, then Tab into the graph view, zoom and scroll of the
# time axis, a curve switched off and on, a display's settings dialog and
# the graph saved as a BMP picture (PrintScreen). Screenshots and DEMO.BMP
# go to OUT.
# Usage: tools/examples/graph-demo.sh [OUT] [build-dir]
set -euo pipefail
. "$(dirname "$0")/demo-common.sh"
start_station --speed 10
cd "$out"
run_kvor graph.kvs
cp "$work/c/DEMO.BMP" "$out/"
echo "screenshots and DEMO.BMP in $out"
