#!/usr/bin/env bash
# The whole measurement flow against the simulated station, in real time:
# configure, start, interrupt and exit; the program away for a while; start
# again, continue after the download, end; then view the stored measurement
# and save and load a named configuration. Screenshots go to OUT.
# Usage: tools/examples/measurement-demo.sh [OUT] [build-dir]
set -euo pipefail
. "$(dirname "$0")/demo-common.sh"
start_station --speed 10 --pace
cd "$out"
run_kvor measure-start.kvs
sleep 20
run_kvor measure-continue.kvs
run_kvor view-and-configurations.kvs
echo "screenshots in $out"
