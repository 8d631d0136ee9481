#!/usr/bin/env bash
# The libFuzzer targets, built with clang: every kept input replayed, then a bounded run of each.
set -euo pipefail
seconds=${STRINDLE_FUZZ_SECONDS:-45}
cmake --preset fuzz
cmake --build --preset fuzz
mkdir -p build/fuzz/artifacts
for target in engine command_line; do
  scratch=build/fuzz/scratch/$target
  log=build/fuzz/$target.log
  mkdir -p "$scratch"
  # The argument walk reports every unknown flag on standard error: closed for that target.
  quiet=()
  [ "$target" = command_line ] && quiet=(-close_fd_mask=2)
  echo "fuzz_$target: ${seconds}s"
  # New inputs go to the scratch directory; the kept corpus is only read.
  if ! build/fuzz/fuzz/fuzz_$target -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "${quiet[@]}" \
       -artifact_prefix="build/fuzz/artifacts/$target-" "$scratch" "fuzz/corpus/$target" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz_$target found a fault: the input is the file named above under build/fuzz/artifacts/." >&2
    echo "Fix it, then keep that input as fuzz/corpus/$target/<what-it-caught>." >&2
    exit 1
  fi
  grep -E '^Done ' "$log" || true
done
