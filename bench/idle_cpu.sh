#!/usr/bin/env bash
# Measures the CPU time that kvor takes while it sits idle on the main screen
# (headless and in a window under Xvfb) and while it measures live against
# kvor-station (unpaced, and paced at 9600 baud), side by side, as percent of
# one core. In a window the live row is set beside a reference measured in the
# same run: a plain SDL window of the same size (bench_sdl_reference) that
# wakes at the program's 18.2 Hz and shows one changed picture a second; the
# figure is the ratio of the two (goal: under 1.5), and the resident memory of
# both (goal: kvor within 1.1 times the reference).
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
station_binary=$(dirname "$kvor")/kvor-station
examples=$(pwd)/tools/examples

# CPU time of a process in nanoseconds: the run time of its threads as the
# scheduler counts it (clock ticks would be 10 ms steps: too coarse here),
# or its ticks where the kernel keeps no such count.
cpu_ns() {
  local files=(/proc/"$1"/task/*/schedstat)
  if [ -r "${files[0]}" ]; then
    cat "${files[@]}" 2>/dev/null | awk '{ s += $1 } END { printf "%d\n", s }'
  else
    awk -v hz="$(getconf CLK_TCK)" '{ printf "%d\n", ($14 + $15) * 1e9 / hz }' "/proc/$1/stat"
  fi
}

# Runs kvor with the script $2 and the given options, lets it reach the state
# to measure ($1 seconds), then measures it over $seconds seconds.
# Sets $work to the drive C: directory it made.
measure() {
  local label=$1 settle=$2 script=$3
  shift 3
  "$kvor" --drive "C=$work" --script "$script" "$@" >/dev/null 2>"$work/stderr" &
  local pid=$!
  sleep "$settle"
  # A live row is measured once the start is over and samples come in.
  if [ -n "${settle_file:-}" ]; then
    for _ in $(seq 600); do
      [ "$(find "$work" -name "$settle_file" -size +17000c 2>/dev/null)" ] && break
      sleep 0.1
    done
    sleep 2
  fi
  sample_and_stop "$pid" "$label"
}

# Measures process $1 over $seconds seconds, ends it and prints row $2.
sample_and_stop() {
  local pid=$1 t0 c0 t1 c1
  t0=$(date +%s%N)
  c0=$(cpu_ns "$pid")
  sleep "$seconds"
  c1=$(cpu_ns "$pid")
  t1=$(date +%s%N)
  last_rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
  kill "$pid" 2>/dev/null || true
  sleep 0.5
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  report "$2" $((c1 - c0)) $((t1 - t0))
}

# Prints a row and keeps its figure in $last_cpu (percent of one core).
report() {
  last_cpu=$(awk -v c="$2" -v ns="$3" 'BEGIN { printf "%.3f", 100 * c / ns }')
  awk -v p="$last_cpu" -v c="$2" -v ns="$3" -v l="$1" -v rss="$last_rss" \
    'BEGIN { printf "%-36s %6.2f %% of one core (%.3f s CPU in %.1f s), RSS %.1f MB\n", l, p, c / 1e9, ns / 1e9, rss / 1024 }'
}

# The reference window, measured as measure does.
reference() {
  local binary
  binary=$(dirname "$kvor")/bench_sdl_reference
  if [ ! -x "$binary" ]; then
    echo "reference window: skipped (no bench_sdl_reference next to kvor)"
    return 1
  fi
  "$binary" 2 >/dev/null 2>&1 &
  local pid=$!
  sleep 2
  sample_and_stop "$pid" "reference SDL window, 18.2 Hz"
}

idle() {
  work=$(mktemp -d)
  printf 'wait %d\n' $(((seconds + 3) * 1000)) >"$work/idle.kvs"
  measure "$1" 1 "$work/idle.kvs" "${@:2}"
  rm -rf "$work"
}

# The example start of a measurement (channels, COM1, "Start"), then the live
# screen for as long as the measuring takes.
live() {
  local label=$1
  shift
  work=$(mktemp -d)
  sed '/^wait 8000$/,$d' "$examples/measure-start.kvs" | grep -v '^shot' >"$work/live.kvs"
  printf 'wait %d\n' $(((seconds + 30) * 1000)) >>"$work/live.kvs"
  "$station_binary" --link "$work/link" --state "$work/state" "$@" >/dev/null 2>&1 &
  local station=$!
  for _ in $(seq 50); do [ -e "$work/link" ] && break; sleep 0.1; done
  # The start sequence of the script takes 14.8 s.
  settle_file=DEMO.KDT measure "$label" 14 "$work/live.kvs" --com "1=$work/link" "${live_options[@]}"
  kill "$station" 2>/dev/null || true
  wait "$station" 2>/dev/null || true
  local samples
  samples=$(find "$work" -name 'DEMO.KDT' -printf '%s' 2>/dev/null || true)
  [ -n "$samples" ] && echo "    (the data file holds $(((samples - 16384) / 128)) samples)"
  rm -rf "$work"
}

# The window's live row against the reference window, in the same run.
window_rows() {
  idle "window, idle"
  if [ -x "$station_binary" ]; then
    live_options=()
    live "window, measuring live"
    local kvor_cpu=$last_cpu kvor_rss=$last_rss
    if reference; then
      awk -v k="$kvor_cpu" -v r="$last_cpu" -v km="$kvor_rss" -v rm="$last_rss" \
        'BEGIN { printf "window live / reference: CPU %.2f times (goal < 1.5), RSS %.2f times (goal <= 1.1)\n", (r > 0 ? k / r : 0), (rm > 0 ? km / rm : 0) }'
    fi
  fi
}

live_options=(--headless)
if [ "$window_only" = 1 ]; then
  window_rows
  exit 0
fi
idle "headless, idle" --headless
if [ -n "${DISPLAY:-}" ]; then
  window_rows
  live_options=(--headless)
elif command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1600x1200x24" "$0" --window-only "$kvor" "$seconds"
else
  echo "window: skipped (no display and no xvfb-run)"
fi
if [ -x "$station_binary" ]; then
  live "headless, measuring, unpaced station"
  live "headless, measuring, station at 9600" --pace
else
  echo "measuring: skipped (no kvor-station next to kvor)"
fi
