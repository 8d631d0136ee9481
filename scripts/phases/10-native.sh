#!/usr/bin/env bash
# The native build and its tests: unit and fault tables, the end-to-end table, the shell
# completions and the test driver.
set -euo pipefail
cmake --preset native
cmake --build --preset native
ctest --preset native -L '^(unit|fault|e2e|completions|scripts)$'
