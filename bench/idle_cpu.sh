#!/usr/bin/env bash
# Measures the CPU time that kvor takes while it sits idle, headless and in a
# window under Xvfb, and prints it as percent of one core (target: under 3 %).
# Usage: bench/idle_cpu.sh [path/to/kvor] [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
window_only=0
if [ "${1:-}" = "--window-only" ]; then
  window_only=1
  shift
fi
kvor=${1:-}
seconds=${2:-10}
if [ -z "$kvor" ]; then
  for candidate in build/kvor build-*/kvor; do
    if [ -x "$candidate" ]; then kvor=$candidate; break; fi
  done
fi
if [ -z "$kvor" ] || [ ! -x "$kvor" ]; then
  echo "idle_cpu: no kvor binary found (build it, or pass its path)" >&2
  exit 1
fi
kvor=$(cd "$(dirname "$kvor")" && pwd)/$(basename "$kvor")

# CPU time of a process in clock ticks (user + system).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Runs kvor with the given options, lets it settle for a second, then measures
# it over $seconds seconds of idling.
measure() {
  local label=$1
  shift
  local work
  work=$(mktemp -d)
  printf 'wait %d\n' $(((seconds + 3) * 1000)) >"$work/idle.txt"
  "$kvor" --drive "C=$work" --script "$work/idle.txt" "$@" >/dev/null 2>"$work/stderr" &
  local pid=$!
  sleep 1
  local t0 c0 t1 c1
  t0=$(date +%s%N)
  c0=$(cpu_ticks "$pid")
  sleep "$seconds"
  c1=$(cpu_ticks "$pid")
  t1=$(date +%s%N)
  kill "$pid" 2>/dev/null || true
  sleep 0.5
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$work"
  awk -v c=$((c1 - c0)) -v hz="$(getconf CLK_TCK)" -v ns=$((t1 - t0)) -v l="$label" \
    'BEGIN { printf "%-28s %6.2f %% of one core (%.2f s CPU in %.1f s)\n", l, 100 * c / hz / (ns / 1e9), c / hz, ns / 1e9 }'
}


if [ "$window_only" = 1 ]; then
  measure "window under Xvfb, idle"
  exit 0
fi
measure "headless, idle" --headless
if [ -n "${DISPLAY:-}" ]; then
  measure "window (this display), idle"
elif command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1600x1200x24" "$0" --window-only "$kvor" "$seconds"
else
  echo "window: skipped (no display and no xvfb-run)"
fi
