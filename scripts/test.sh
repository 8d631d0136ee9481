#!/usr/bin/env bash
# Sets up, builds and runs every test: each phase in scripts/phases/, in name order.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export WINEDEBUG=-all
passed=0
for phase in scripts/phases/*.sh; do
  echo "=== $(basename "$phase" .sh)"
  bash "$phase"
  passed=$((passed + 1))
done
echo "phases: $passed passed, 0 failed"
