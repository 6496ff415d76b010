#!/usr/bin/env bash
# Calibration against the simulated station, in real time: a measurement of
# two channels, the calibration dialog of channel 1 with its live values
# following the station's input, both points, α and β, the calibration
# history, and the calibrations saved to a .KCL file and loaded back.
# Screenshots go to OUT.
# Usage: tools/examples/calibration-demo.sh [OUT] [build-dir]
set -euo pipefail
. "$(dirname "$0")/demo-common.sh"
rm -f "$out/point1.png"
# input 1 at 1.02 V for point 1; 8.95 V once point 1 is taken
echo "1 value 1020" >"$work/control"
start_station --control "$work/control"
(
  while [ ! -e "$out/point1.png" ]; do sleep 0.2; done
  echo "1 value 8950" >"$work/control.new" && mv "$work/control.new" "$work/control"
) &
mover=$!
cd "$out"
run_kvor calibration.kvs
cp "$work/c/KAL1.KCL" "$out/" 2>/dev/null || true
echo "screenshots in $out"
