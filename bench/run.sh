#!/usr/bin/env bash
# End-to-end figures of the host against the bare web view (see README.md).
# Assumes the dev build exists (make bench builds it first).
set -euo pipefail
cd "$(dirname "$0")/.."
PRESET="${PRESET:-dev}"
RUNS="${RUNS:-7}"
HOST="build/$PRESET/host/Orvo-Tavrin"
BARE="build/$PRESET/bench/bare-view"
for bin in "$HOST" "$BARE"; do
  [ -x "$bin" ] || { echo "bench: $bin is missing; build with: cmake --build --preset $PRESET" >&2; exit 2; }
done
if [ ! -d tests/e2e/node_modules/ws ]; then
  (cd tests/e2e && npm ci --no-audit --no-fund --loglevel=error)
fi
exec node bench/bench.mjs --host "$HOST" --bare "$BARE" --runs "$RUNS" \
  --out bench/RESULTS.md --command "RUNS=$RUNS PRESET=$PRESET bench/run.sh   (what make bench runs after the build)"
