#!/usr/bin/env bash
# The native build and its unit and end-to-end tests.
set -euo pipefail
cmake --preset native
cmake --build --preset native
ctest --preset native
