#!/usr/bin/env bash
# `make run`: Kamailio and the stand-in service on loopback, then the host on
# them. Without a display the address to open in a browser is printed instead,
# and everything keeps running until interrupted.
set -euo pipefail
cd "$(dirname "$0")/.."
host_bin=${1:?usage: run.sh <path to Orvo-Tavrin>}

log=$(mktemp -t tavrin-demo.XXXXXX)
node service/scripts/demo.mjs >"$log" 2>&1 &
demo_pid=$!
tail -n +1 -f "$log" &
tail_pid=$!
stop() {
  [ -n "${host_pid:-}" ] && kill -TERM "$host_pid" 2>/dev/null || true
  kill -TERM "$demo_pid" 2>/dev/null || true
  wait "$demo_pid" 2>/dev/null || true
  kill "$tail_pid" 2>/dev/null || true
  rm -f "$log"
}
trap stop EXIT
trap 'exit 130' INT TERM

url=""
for _ in $(seq 1 600); do
  url=$(grep -m1 -E '^http://' "$log" || true)
  [ -n "$url" ] && break
  kill -0 "$demo_pid" 2>/dev/null || { echo "run: the stand-in service did not start" >&2; exit 1; }
  sleep 0.1
done
[ -n "$url" ] || { echo "run: the stand-in service did not report its address" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display here; open the address above in a browser. Ctrl+C ends the service."
  wait "$demo_pid"
else
  TAVRIN_SERVICE_URL=${url%/} "$host_bin" &
  host_pid=$!
  wait "$host_pid"
fi
