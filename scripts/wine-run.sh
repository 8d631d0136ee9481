#!/usr/bin/env bash
# Runs a Windows program under Wine with the tests' settings (scripts/wine-env.sh): the tests'
# prefix (STRINDLE_WINEPREFIX), no debug output, no Mono or Gecko installer prompts.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/wine-env.sh"
exec "$STRINDLE_WINE" "$@"
