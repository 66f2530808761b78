#!/usr/bin/env bash
# Camera figures: reader and base64 throughput (Google Benchmark), then relays
# of 100 KB JPEGs at 30 fps into the real page under Xvfb. Rewrites the
# "Camera" section of bench/RESULTS.md.
#
#   bench/camera/run.sh                 # BUILD=build/dev, SECONDS_PER_RUN=20
#   BUILD=build/camera-shell SHOW=1 bench/camera/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD="${BUILD:-build/dev}"
SECONDS_PER_RUN="${SECONDS_PER_RUN:-20}"
for bin in "$BUILD/camera/camera_bench" "$BUILD/host/Orvo-Tavrin"; do
  [ -x "$bin" ] || { echo "camera bench: $bin is missing; build it first (cmake --build $BUILD --target camera_bench Orvo-Tavrin)" >&2; exit 2; }
done
if [ ! -d tests/e2e/node_modules/ws ]; then
  (cd tests/e2e && npm ci --no-audit --no-fund --loglevel=error)
fi
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
"$BUILD/camera/camera_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$tmp/gbench.json"
show=()
[ -n "${SHOW:-}" ] && show=(--show)
node bench/camera/frames.mjs --host "$BUILD/host/Orvo-Tavrin" --seconds "$SECONDS_PER_RUN" "${show[@]}" \
  --gbench "$tmp/gbench.json" --out bench/RESULTS.md \
  --command "BUILD=$BUILD SECONDS_PER_RUN=$SECONDS_PER_RUN${SHOW:+ SHOW=1} bench/camera/run.sh"
