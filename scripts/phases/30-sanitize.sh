#!/usr/bin/env bash
# The unit, fault and end-to-end tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cmake --preset sanitize
cmake --build --preset sanitize
ctest --preset sanitize -L '^(unit|fault|e2e)$'
