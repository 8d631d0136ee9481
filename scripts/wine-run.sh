#!/usr/bin/env bash
# Runs a Windows program under Wine with the tests' settings: a prefix of its own in the build
# folder (STRINDLE_WINEPREFIX), no debug output, no Mono or Gecko installer prompts. The 64-bit
# loader starts first, so a 64-bit program never waits for the 32-bit one (which may be emulated).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/wine-env.sh"
loader=wine
[ -x /usr/lib/wine/wine64 ] && loader=/usr/lib/wine/wine64
exec "$loader" "$@"
