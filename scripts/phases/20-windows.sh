#!/usr/bin/env bash
# The 32-bit Windows build and its tests under Wine: Windows-only cases, the executable's shape,
# and the native end-to-end table run against Strindle.exe (its driver comes from the native phase).
set -euo pipefail
cmake --preset windows
cmake --build --preset windows
bash scripts/wine-prefix.sh
ctest --preset windows
