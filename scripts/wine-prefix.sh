#!/usr/bin/env bash
# Makes the tests' Wine prefix once (timing the first start), or with --stop ends its server.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/wine-env.sh"
if [ "${1:-}" = "--stop" ]; then
  "$STRINDLE_WINESERVER" -k 2>/dev/null || true
  exit 0
fi
if [ -f "$WINEPREFIX/system.reg" ]; then
  echo "wine prefix $WINEPREFIX is ready"
  exit 0
fi
mkdir -p "$(dirname "$WINEPREFIX")"
start=$(date +%s)
"$STRINDLE_WINE" wineboot -i </dev/null
"$STRINDLE_WINESERVER" -w
echo "wine prefix $WINEPREFIX made in $(( $(date +%s) - start )) s"
