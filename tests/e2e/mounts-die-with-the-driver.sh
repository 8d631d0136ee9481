#!/usr/bin/env bash
# A mounting case killed just before it unmounts (SIGKILL, injected by strace at its umount2)
# must leave no mount behind: its mounts live in the driver's own mount namespace.
# Usage: mounts-die-with-the-driver.sh E2E_TESTS STRINDLE
set -uo pipefail
driver="$1" program="$2"
case_name='Matrix/RealFault.KeepsInputAndEarlierOutput/FileSystemFull'
if [ "$(id -u)" != 0 ]; then echo "skipped: mounting needs root"; exit 0; fi
if ! command -v strace >/dev/null; then echo "strace is missing (scripts/setup.sh installs it)"; exit 1; fi
work="$(mktemp -d)"
trap 'rm -rf --one-file-system "$work"' EXIT
TMPDIR="$work" strace -f -qq -o "$work/trace" -e trace=umount2 -e inject=umount2:signal=SIGKILL \
  "$driver" --strindle="$program" --gtest_filter="$case_name" >"$work/out" 2>&1
rc=$?
if ! grep -q 'umount2(' "$work/trace" || ! grep -q '+++ killed by SIGKILL' "$work/trace"; then
  echo "the case was not killed at its unmount (exit status $rc):"; cat "$work/out"; exit 1
fi
left="$(grep -F "$work" /proc/self/mountinfo)"
if [ -n "$left" ]; then
  echo "mounts left behind:"; echo "$left"
  awk '{print $5}' <<<"$left" | sort -r | xargs -r -n1 umount -l
  exit 1
fi
echo "killed at its unmount; no mount left under $work"
