#!/usr/bin/env bash
# The native build again as 32-bit x86 code (gcc -m32, preset native32), with its unit tables, the
# engine tests, the fault table and the end-to-end table: 32-bit arithmetic, SSE2 at 32 bits and
# 64-bit counts checked on every machine. Where the kernel runs no 32-bit code, setup.sh has
# registered qemu-i386 for it, and a plain 32-bit Linux program starts in well under a second.
set -euo pipefail
how32=$(python3 cmake/how32.py)
case $how32 in
  native) echo "--- native32: 32-bit code runs natively here" ;;
  emulated)
    via=$(sed -n 's/^interpreter //p' /proc/sys/fs/binfmt_misc/qemu-i386 2>/dev/null || true)
    echo "--- native32: 32-bit code is emulated here (${via:-a binfmt_misc interpreter})" ;;
  *) echo "15-m32: this machine runs no 32-bit x86 programs; scripts/setup.sh registers qemu-i386" >&2
     exit 1 ;;
esac
cmake --preset native32
cmake --build --preset native32
# A preset that lost its -m32 would pass every test as 64-bit code: the ELF class says which.
if [ "$(od -An -tu1 -j4 -N1 build/native32/strindle | tr -d ' ')" != 1 ]; then
  echo "15-m32: build/native32/strindle is not a 32-bit program" >&2
  exit 1
fi
build/native32/tests/unit_tests --gtest_filter=Searcher.LevelNeverAboveTheProcessors | grep '^vector code' || true
start=$(date +%s)
ctest --preset native32 -L '^(unit|fault|e2e)$'
echo "--- native32 ($how32): tests took $(( $(date +%s) - start )) s"
