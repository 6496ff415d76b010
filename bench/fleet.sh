#!/usr/bin/env bash
# N stations' data files growing in parallel, each followed by
# `kvor-export --follow` into one PostgreSQL server of the bench's own; then a
# full store's file (15,232 samples x 24 channels) into SQLite and PostgreSQL.
# Reports rows/s ingested, the lag from append to commit (median, maximum),
# lost and duplicated rows, and the full-store times against references of
# the same run (the same file to CSV; a psql \copy of the same rows).
# Goals: 100 followers at 10 samples/s (24,000 values/s) with the maximum lag
# under 2 s and 0 lost; full store into SQLite < 1 s, PostgreSQL < 3 s.
# Usage: bench/fleet.sh [N] [RATE] [SECONDS]   (default 100 10 30)
set -euo pipefail
cd "$(dirname "$0")/.."
n=${1:-100}
rate=${2:-10}
seconds=${3:-30}
build=${KVOR_BUILD:-build}
export_tool=$(pwd)/$build/kvor-export
writer=$(pwd)/$build/bench_fleet_writer
for b in "$export_tool" "$writer"; do
  [ -x "$b" ] || { echo "fleet: $b is missing (build with KVOR_BENCH)" >&2; exit 1; }
done
pgbin=""
for d in /usr/lib/postgresql/*/bin; do [ -x "$d/initdb" ] && pgbin=$d; done
[ -n "$pgbin" ] || { echo "fleet: no PostgreSQL server binaries (apt-get install postgresql)" >&2; exit 1; }

work=$(mktemp -d /tmp/kvor-fleet-XXXXXX)
as=""
if [ "$(id -u)" -eq 0 ]; then
  # The server refuses to run as root.
  as="runuser -u nobody --"
  chmod 755 "$work"
fi
mkdir -p "$work/sock" "$work/files"
[ -n "$as" ] && chown nobody "$work/sock" "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  $as "$pgbin/pg_ctl" -D "$work/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
$as "$pgbin/initdb" -D "$work/data" -U kvor --auth=trust -E UTF8 --no-locale >"$work/initdb.log" 2>&1
$as "$pgbin/pg_ctl" -D "$work/data" -l "$work/server.log" -w -t 120 \
  -o "-k $work/sock -p $port -c listen_addresses=127.0.0.1 -c max_connections=$((n + 20)) -c shared_buffers=256MB" \
  start >/dev/null
conn="host=$work/sock port=$port user=kvor dbname=postgres"
psql_() { psql -X -At -d "$conn" -c "$1"; }

"$writer" create "$work/files" "$n"
# The schema, then the moment each row arrives, for the lag.
"$export_tool" -f postgres -o "$conn" "$work/files/ST1.KDT"
psql_ "ALTER TABLE samples ADD COLUMN arrived timestamptz DEFAULT clock_timestamp()" >/dev/null
for k in $(seq 1 "$n"); do
  "$export_tool" --follow -f postgres -o "$conn" "$work/files/ST$k.KDT" 2>>"$work/followers.err" &
  pids+=($!)
done
"$writer" append "$work/files" "$n" "$rate" "$seconds" "$work/appends.log"
expected=$((n * rate * seconds * 24))
deadline=$((SECONDS + 60))
while [ "$(psql_ 'SELECT count(*) FROM samples')" -lt "$expected" ] && [ $SECONDS -lt $deadline ]; do
  sleep 0.2
done
for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
failed=0
for p in "${pids[@]}"; do wait "$p" || failed=$((failed + 1)); done
pids=()
psql_ "SELECT m.data_file, s.time, s.channel, (extract(epoch FROM s.arrived) * 1000)::bigint
       FROM samples s JOIN measurements m ON m.id = s.measurement" >"$work/rows.txt"
python3 - "$work/appends.log" "$work/rows.txt" "$n" "$rate" "$seconds" "$failed" <<'PY'
import collections, datetime, statistics, sys
appends, rows, n, rate, seconds, failed = sys.argv[1], sys.argv[2], *map(int, sys.argv[3:])
start = datetime.datetime(2027, 1, 1)
appended = {}
for line in open(appends):
    k, i, ms = map(int, line.split())
    appended[(f'ST{k}.KDT', i)] = ms
seen = collections.Counter()
arrived = {}
for line in open(rows):
    f, t, c, ms = line.rstrip('\n').split('|')
    i = int((datetime.datetime.fromisoformat(t) - start).total_seconds())
    seen[(f, i, int(c))] += 1
    key = (f, i)
    arrived[key] = max(arrived.get(key, 0), int(ms))
expected = {(f, i, c) for (f, i) in appended for c in range(1, 25)}
lost = len(expected - set(seen))
duplicated = sum(v - 1 for v in seen.values())
lags = sorted(arrived[k] - appended[k] for k in appended if k in arrived)
first, last = min(appended.values()), max(arrived.values())
print(f'followers: {n} at {rate} samples/s x 24 channels for {seconds} s '
      f'({n * rate * 24} values/s offered); {failed} ended with a non-zero status')
print(f'rows: {sum(seen.values())} of {len(expected)}; lost {lost}, duplicated {duplicated}')
print(f'ingest: {sum(seen.values()) / ((last - first) / 1000):.0f} rows/s over the run')
print(f'lag append -> commit: median {statistics.median(lags):.0f} ms, max {max(lags)} ms '
      f'(goal: max < 2000 ms, 0 lost)')
PY
grep -v "^$" "$work/followers.err" | sort | uniq -c | head -5 || true

# A full store's file, one batch.
"$writer" full "$work/files/FULL.KDT"
t() { local s e; s=$(date +%s%N); "$@" >/dev/null; e=$(date +%s%N); echo $(((e - s) / 1000000)); }
csv_ms=$(t "$export_tool" -f csv -o "$work/full.csv" "$work/files/FULL.KDT")
sqlite_ms=$(t "$export_tool" -f sqlite -o "$work/full.sqlite" "$work/files/FULL.KDT")
pg_ms=$(t "$export_tool" -f postgres -o "$conn" "$work/files/FULL.KDT")
again_ms=$(t "$export_tool" -f postgres -o "$conn" "$work/files/FULL.KDT")
# The reference: the same 365,568 rows by psql's own COPY into a table like samples.
python3 - "$work/full.csv" >"$work/full.copy" <<'PY'
import sys
rows = open(sys.argv[1], encoding='utf-8', newline='').read().split('\r\n')[1:]
out = sys.stdout
for r in rows:
    if not r:
        continue
    cells = r.split(',')
    t = cells[0].replace('T', ' ')
    for c, v in enumerate(cells[1:], 1):
        out.write(f'{t}\t{c}\t{v}\t\\N\n')
PY
psql_ "CREATE TABLE reference (LIKE samples INCLUDING ALL)" >/dev/null
psql_ "ALTER TABLE reference DROP COLUMN arrived, DROP COLUMN measurement" >/dev/null
copy_ms=$(t psql -X -q -d "$conn" -c "\\copy reference FROM '$work/full.copy'")
copied=$(psql_ "SELECT count(*) FROM reference")
rows=$(psql_ "SELECT count(*) FROM samples s JOIN measurements m ON m.id = s.measurement WHERE m.data_file = 'FULL.KDT'")
# The reference and the export the same way: through psql, into a table keyed like samples.
psql_ "TRUNCATE reference; ALTER TABLE reference ADD PRIMARY KEY (time, channel)" >/dev/null
keyed_ms=$(t psql -X -q -d "$conn" -c "\\copy reference FROM '$work/full.copy'")
echo "full store (15,232 x 24 = $rows rows): sqlite ${sqlite_ms} ms (goal < 1000), postgres ${pg_ms} ms (goal < 3000), postgres again (adds 0) ${again_ms} ms"
echo "references: the same file to CSV ${csv_ms} ms; psql \\copy of the same ${copied} rows ${copy_ms} ms, into a table keyed like samples ${keyed_ms} ms; postgres / keyed \\copy = $(python3 -c "print(round($pg_ms / max($keyed_ms, 1), 2))")"
