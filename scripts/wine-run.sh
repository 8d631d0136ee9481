#!/usr/bin/env bash
# Runs a Windows program under Wine with the tests' settings (scripts/wine-env.sh): the tests'
# prefix (STRINDLE_WINEPREFIX), no debug output, no Mono or Gecko installer prompts.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/wine-env.sh"
# Wine runs a Linux program it is given too, but drops its exit status: a test that names a host
# program (a named target of the host, say Python3::Interpreter, gets this wrapper as its emulator)
# would pass whatever it found. Refuse it.
if [ $# -gt 0 ] && [ -f "$1" ] && [ "$(head -c 2 "$1")" != MZ ]; then
  echo "wine-run.sh: $1 is not a Windows program; run it directly" >&2
  exit 2
fi
exec "$STRINDLE_WINE" "$@"
