#!/bin/sh
# Runs one Windows program under Wine in a fresh prefix of its own (a
# registry nobody else touches), and removes the prefix and its wine server
# afterwards.
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
server=/usr/lib/wine/wineserver
[ -x "$server" ] || server=$(command -v wineserver)
if [ -z "$wine" ]; then
  echo "wine-run: wine64 is not installed" >&2
  exit 127
fi
prefix=$(mktemp -d "${TMPDIR:-/tmp}/tavrin-wine.XXXXXX") || exit 1
cleanup() {
  WINEPREFIX="$prefix" "$server" -k >/dev/null 2>&1
  rm -rf "$prefix"
}
trap 'cleanup; exit 130' INT TERM
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# No window may appear, with or without a display.
unset DISPLAY WAYLAND_DISPLAY
"$wine" "$@"
rc=$?
cleanup
exit $rc
