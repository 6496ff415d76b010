#!/usr/bin/env bash
# The whole measurement flow against the simulated station, in real time:
# configure, start, interrupt and exit; the program away for a while; start
# again, continue after the download, end; then view the stored measurement
# and save and load a named configuration. Screenshots go to OUT.
# Usage: tools/examples/measurement-demo.sh [OUT] [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(mkdir -p "${1:-demo-shots}" && cd "${1:-demo-shots}" && pwd)
build=$(cd "${2:-$here/../../build}" && pwd)
work=$(mktemp -d)
trap 'kill "$station" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/c"
"$build/kvor-station" --link "$work/link" --state "$work/state" --speed 10 --pace >"$work/station.log" 2>&1 &
station=$!
for _ in $(seq 50); do [ -e "$work/link" ] && break; sleep 0.1; done
cd "$out"
"$build/kvor" --headless --drive "C=$work/c" --com "1=$work/link" --script "$here/measure-start.kvs"
sleep 20
"$build/kvor" --headless --drive "C=$work/c" --com "1=$work/link" --script "$here/measure-continue.kvs"
"$build/kvor" --headless --drive "C=$work/c" --com "1=$work/link" --script "$here/view-and-configurations.kvs"
echo "screenshots in $out"
