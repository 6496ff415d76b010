# Sourced by the demo scripts with their arguments [OUT] [build-dir]: sets
# here, out, build and a temporary work directory holding drive C:, and
# removes it on exit, ending the station (and a mover) the script started.
here=$(cd "$(dirname "$0")" && pwd)
out=$(mkdir -p "${1:-demo-shots}" && cd "${1:-demo-shots}" && pwd)
build=$(cd "${2:-$here/../../build}" && pwd)
work=$(mktemp -d)
station=""
mover=""
trap 'kill $station $mover 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/c"

# start_station [OPTIONS]: kvor-station on a link in the work directory,
# once the link exists.
start_station() {
  "$build/kvor-station" --link "$work/link" --state "$work/state" "$@" \
    >"$work/station.log" 2>&1 &
  station=$!
  for _ in $(seq 50); do [ -e "$work/link" ] && break; sleep 0.1; done
}

# run_kvor SCRIPT: the program, headless, on that station, running SCRIPT
# from this directory.
run_kvor() {
  "$build/kvor" --headless --drive "C=$work/c" --com "1=$work/link" --script "$here/$1"
}
