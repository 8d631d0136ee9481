#!/usr/bin/env bash
# The Windows builds and their tests under Wine: Windows-only cases, the executable's shape, and the
# native end-to-end table (its driver comes from the native phase) run against Strindle.exe.
# The 64-bit build of the same sources runs every case; the shipped 32-bit build runs the
# Windows-only cases and a few of the table, since 32-bit Wine may be emulated (see setup.sh)
# and then each start takes a minute.
set -euo pipefail
export STRINDLE_WINEPREFIX=$PWD/build/wineprefix
for preset in windows64 windows; do
  cmake --preset $preset
  cmake --build --preset $preset
done
bash scripts/wine-prefix.sh
for preset in windows64 windows; do
  echo "--- $preset"
  ctest --preset $preset
done
