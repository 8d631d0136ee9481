#!/usr/bin/env bash
# Sets up, builds and runs every test: each phase in scripts/phases/, in name order. A failing phase
# does not stop the others; a phase whose prerequisite failed (its "# needs:" line names them) is
# skipped, not run. Every failure and skip is listed at the end, the last line counts them, and the
# status is non-zero when any phase failed (a skip only follows a failure). A failed setup counts as
# a failed phase and skips them all.
set -uo pipefail
cd "$(dirname "$0")/.."
export WINEDEBUG=-all
passed=0 failed=0 skipped=0
declare -A outcome
report=()
setup_ok=true
if ! bash scripts/setup.sh; then
  setup_ok=false
  failed=$((failed + 1))
  report+=("failed:  setup")
fi
for phase in scripts/phases/*.sh; do
  name=$(basename "$phase" .sh)
  missing=()
  $setup_ok || missing+=(setup)
  for need in $(sed -n 's/^# needs: *//p' "$phase"); do
    [ "${outcome[$need]:-}" = passed ] || missing+=("$need")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "=== $name: skipped, since ${missing[*]} did not pass"
    outcome[$name]=skipped
    skipped=$((skipped + 1))
    report+=("skipped: $name (needs ${missing[*]})")
    continue
  fi
  echo "=== $name"
  start=$(date +%s)
  if bash "$phase"; then
    outcome[$name]=passed
    passed=$((passed + 1))
  else
    status=$?
    outcome[$name]=failed
    failed=$((failed + 1))
    report+=("failed:  $name (status $status after $(( $(date +%s) - start )) s)")
  fi
done
if [ ${#report[@]} -gt 0 ]; then
  echo "=== what did not pass"
  printf '%s\n' "${report[@]}"
fi
summary="phases: $passed passed, $failed failed"
[ "$skipped" -gt 0 ] && summary+=", $skipped skipped"
echo "$summary"
[ "$failed" -eq 0 ]
