#!/usr/bin/env bash
# What a power cut may leave: every route of the native program traced on ext4, xfs and btrfs loop
# mounts and each crash state the persistence models allow checked (tests/crash/). Skipped, with a
# message, where loop mounts cannot be made.
# needs: 10-native
set -euo pipefail
cmake --preset native
cmake --build --preset native -j2 --target strindle
ctest --preset native -L '^crash$' --output-on-failure
