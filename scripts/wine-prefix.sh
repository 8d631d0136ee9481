#!/usr/bin/env bash
# Makes the tests' Wine prefix once (timing the first start); with --start also starts its server
# and services for the tests that follow (ctest's wine fixture); with --stop ends the server.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/wine-env.sh"
if [ "${1:-}" = "--stop" ]; then
  "$STRINDLE_WINESERVER" -k 2>/dev/null || true
  exit 0
fi
if [ -f "$WINEPREFIX/system.reg" ]; then
  echo "wine prefix $WINEPREFIX is ready"
else
  mkdir -p "$(dirname "$WINEPREFIX")"
  start=$(date +%s)
  "$STRINDLE_WINE" wineboot -i </dev/null
  "$STRINDLE_WINESERVER" -w
  echo "wine prefix $WINEPREFIX made in $(( $(date +%s) - start )) s"
fi
# The server, Wine's own services and its desktop run from here until --stop, started with none of
# a test's descriptors. Started by the first test that needs them instead, they would hold that
# test's output open for as long as they outlive it, and ctest would wait for them, up to the
# test's timeout.
if [ "${1:-}" = "--start" ]; then
  "$STRINDLE_WINESERVER" -p </dev/null >/dev/null 2>&1 || true   # or it runs already
  "$STRINDLE_WINE" wineboot </dev/null >/dev/null 2>&1
  if ! pgrep -f 'explorer.exe /desktop' >/dev/null; then
    setsid "$STRINDLE_WINE" explorer.exe /desktop </dev/null >/dev/null 2>&1 &
  fi
fi
