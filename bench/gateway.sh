#!/usr/bin/env bash
# kvor-gateway: latency from an append to the MQTT subscriber's receipt and to
# the Modbus register change at 1,000 samples/s, against the broker's own
# delivery, and the gateway's CPU at 10 samples/s; then the browser view:
# /api/samples for a week reduced to 1,000 points, the CPU with 100 open event
# streams, page load to the first tile in headless Chromium.
# Usage: bench/gateway.sh [build-dir] [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-5}
for tool in "$build/kvor-gateway" "$build/bench_gateway" "$build/bench_gateway_http"; do
  [ -x "$tool" ] || { echo "gateway.sh: no $tool (build with -DKVOR_BENCH=ON)" >&2; exit 1; }
done
command -v mosquitto >/dev/null || [ -x /usr/sbin/mosquitto ] || { echo "gateway.sh: mosquitto is not installed" >&2; exit 1; }
"$build/bench_gateway" "$(cd "$build" && pwd)/kvor-gateway" "$seconds"
exec "$build/bench_gateway_http" "$(cd "$build" && pwd)/kvor-gateway" "$PWD/tests/gateway-http/cdp_driver.js" "$seconds"
