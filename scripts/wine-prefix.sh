#!/usr/bin/env bash
# Makes the tests' Wine prefix once (timing the first start), or with --stop ends its server.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/wine-env.sh"
if [ "${1:-}" = "--stop" ]; then
  wineserver -k 2>/dev/null || true
  exit 0
fi
if [ -f "$WINEPREFIX/system.reg" ]; then
  echo "wine prefix $WINEPREFIX is ready"
  exit 0
fi
mkdir -p "$(dirname "$WINEPREFIX")"
loader=wine
[ -x /usr/lib/wine/wine64 ] && loader=/usr/lib/wine/wine64
start=$(date +%s)
"$loader" wineboot -i </dev/null
wineserver -w
echo "wine prefix $WINEPREFIX made in $(( $(date +%s) - start )) s"
