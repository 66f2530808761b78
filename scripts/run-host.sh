#!/usr/bin/env bash
# Starts the host. On a machine without a display (a server, a container) it
# brings up a virtual one, so `make run` works everywhere; the page can then be
# inspected through the DevTools port printed below.
set -euo pipefail
host_bin=${1:?usage: run-host.sh <path to Orvo-Tavrin>}
shift || true

cleanup() {
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec {fd}<> <(:)
  Xvfb -displayfd "$fd" -nolisten tcp -screen 0 1920x1080x24 >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r -t 10 -u "$fd" display_number || { echo "run: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$display_number"
  trap cleanup EXIT INT TERM
  openbox >/dev/null 2>&1 &
  wm_pid=$!
  export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:-} --disable-gpu"
  export QTWEBENGINE_REMOTE_DEBUGGING="${QTWEBENGINE_REMOTE_DEBUGGING:-127.0.0.1:9222}"
  echo "run: no display found; the window runs on the virtual display $DISPLAY."
  echo "run: inspect the page at http://$QTWEBENGINE_REMOTE_DEBUGGING (Chrome DevTools protocol)."
fi

echo "run: ${TAVRIN_SERVICE_URL:+service $TAVRIN_SERVICE_URL}${TAVRIN_SERVICE_URL:-embedded client (no service address set)}"
"$host_bin" "$@"
