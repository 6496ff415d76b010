#!/usr/bin/env bash
# Writes the seed corpora in fuzz/corpus/<target>/ with our own programs: a
# configuration and a data file from a real measurement against kvor-station
# (about a minute of real time), reply frames recorded from the station,
# formulas and DOS paths. Usage: tools/make-fuzz-seeds.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
corpus=$root/fuzz/corpus
work=$(mktemp -d)
station=""
trap '[ -n "$station" ] && kill "$station" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/c" "$corpus"/{config_image,data_file,data_reader,data_views,export_file,receive_reply,expr,dos_path,report,export_feed}

"$build/kvor-station" --link "$work/link" --state "$work/state" --speed 10 >"$work/station.out" \
  2>"$work/station.log" &
station=$!
for _ in $(seq 50); do [ -e "$work/link" ] && break; sleep 0.1; done
(cd "$work" && "$build/kvor" --headless --drive "C=$work/c" --com "1=$work/link" \
  --script "$here/examples/measure-start.kvs" >/dev/null)
cp "$work/c/KVOR.KCF" "$corpus/config_image/KVOR.KCF"
kdt=$(find "$work/c" -name '*.KDT' | head -1)
cp "$kdt" "$corpus/data_file/$(basename "$kdt")"
# A data file cut inside its last block, as after a power loss.
head -c $(( $(stat -c %s "$kdt") - 50 )) "$kdt" >"$corpus/data_file/CUT.KDT"
cp "$corpus"/data_file/*.KDT "$corpus/data_views/"
cp "$corpus"/data_file/*.KDT "$corpus/export_file/"
cp "$corpus"/data_file/*.KDT "$corpus/data_reader/"
cp "$corpus"/data_file/*.KDT "$corpus/report/"
cp "$corpus"/data_file/*.KDT "$corpus/export_feed/"

# Replies of the station to each request the fuzz target reads, prefixed with
# the target's two selector bytes (operation, expected length).
python3 - "$work/link" "$corpus/receive_reply" <<'PY'
import os, select, sys, termios, time, tty
link, out = sys.argv[1], sys.argv[2]
fd = os.open(link, os.O_RDWR | os.O_NOCTTY)
tty.setraw(fd)
def frame(code, payload=b""):
    body = bytes([0xAA, code, len(payload)]) + payload
    return body + bytes([(-sum(body)) & 0xFF])
def ask(code, payload=b""):
    os.write(fd, frame(code, payload))
    reply, deadline = b"", time.time() + 2
    while time.time() < deadline:
        r, _, _ = select.select([fd], [], [], 0.2)
        if r:
            reply += os.read(fd, 512)
            if len(reply) >= 4 and len(reply) >= 4 + reply[2]:
                break
    return reply
seeds = {
    # operation 0 (first byte 4k): a reply of command 0x80 + 4k mod 14 with
    # its exact payload length
    "current": (bytes([16, 32]), ask(0x82)),
    "clock": (bytes([20, 6]), ask(0x86)),
    # operation 1: the next sample, with no sample waiting and with one
    "sample": (bytes([1, 0]), ask(0x83) + ask(0x83)),
    # operation 2: block 0, the running measurement's header
    "block": (bytes([2, 0]), ask(0x8A, b"\x00")),
    # operation 3: the station's text, then its status
    "text": (bytes([3, 0]), ask(0x8D) + ask(0x81)),
}
for name, (prefix, reply) in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(prefix + reply)
PY

# Formulas: 24 channel values (float32), the own channel, then the text.
python3 - "$corpus/expr" <<'PY'
import os, struct, sys
values = struct.pack("<24f", *[1.5 * i - 4 for i in range(24)])
texts = ["X1+X2", "SQRT(X3)*2.5", "LN(X4)-EXP(X5/10)", "(X1-X2)/(X3+1E-3)", "-X24*0.001",
         "X1*X1+X2*X2", "SQRT(ABS)", "((X7))", "9E99*X1", "X"]
for i, t in enumerate(texts):
    with open(os.path.join(sys.argv[1], "f%02d" % i), "wb") as f:
        f.write(values + bytes([i % 24]) + t.encode())
PY

# DOS paths: the selector byte, then the path.
i=0
for p in 'C:\KVOR.KCF' 'C:\DATA\X.KDT' 'DATA\SUB\..\X.KDT' 'C:\OUT\SENTINEL.TXT' 'C:\*.*' \
         'C:\DATA\UP\UP\LEAK.TXT' 'A:\NEW.TXT' 'c:\data\sub\new.kdt'; do
  printf "\\x$(printf %02x $(( i * 37 % 256 )))%s" "$p" >"$corpus/dos_path/p$i"
  i=$((i + 1))
done
# Modbus requests as clients send them, after the piece-size byte: reads of
# both kinds, writes, a read past the map, two requests in one piece.
python3 - "$corpus/modbus_request" <<'PY'
import os, struct, sys
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
def adu(tid, unit, pdu):
    return struct.pack(">HHHB", tid, 0, len(pdu) + 1, unit) + pdu
seeds = {
    "read_holding": adu(1, 1, struct.pack(">BHH", 3, 0, 83)),
    "read_input": adu(2, 1, struct.pack(">BHH", 4, 72, 11)),
    "write_single": adu(3, 1, struct.pack(">BHH", 6, 0, 5)),
    "write_multiple": adu(4, 1, struct.pack(">BHHB", 16, 0, 2, 4) + b"\x00\x01\x00\x02"),
    "past_the_map": adu(5, 1, struct.pack(">BHH", 3, 82, 2)),
    "other_unit": adu(6, 9, struct.pack(">BHH", 3, 0, 1)),
    "two_in_one": adu(7, 1, struct.pack(">BHH", 3, 0, 1)) + adu(8, 1, struct.pack(">BHH", 4, 1, 1)),
}
for i, (name, body) in enumerate(seeds.items()):
    with open(os.path.join(out, name), "wb") as f:
        f.write(bytes([i * 9 % 64]) + body)
PY
# Browser-view requests: method, path, then arguments and headers a line each.
mkdir -p "$corpus/http_request"
printf 'GET\n/api/samples\nfrom=2027-01-02T08:00:00\nto=2027-01-02T08:04:00\nchannels=1,2\npoints=7' \
  >"$corpus/http_request/samples"
printf 'GET\n/api/samples\nformat=csv\nchannels=6\nAccept: text/csv' >"$corpus/http_request/csv"
printf 'GET\n/api/stream\nafter=1/10/0/0\nLast-Event-ID: 1/290/1/0' >"$corpus/http_request/stream"
printf 'GET\n/\ntoken=secret\nCookie: kvor_token=secret' >"$corpus/http_request/link"
printf 'POST\n/api/notes\nmeasurement=RUN.KDT' >"$corpus/http_request/post"
printf 'GET\n/api/current\nmeasurement=RUN.KDT\nAuthorization: Bearer secre' >"$corpus/http_request/token"
echo "seeds in $corpus"
