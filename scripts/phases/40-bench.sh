#!/usr/bin/env bash
# The benchmarks, built and run once at a tiny size so they cannot rot. No time is asserted:
# this fails only when something does not build, crashes, or writes other bytes than a peer.
# The Windows section runs the Windows builds of the Windows phase under Wine on two cases, each
# against the copy program of its architecture; where 32-bit code is emulated the i686 rows read
# "not measured".
set -euo pipefail
cmake -S . -B build/bench -DSTRINDLE_BENCH=ON -DSTRINDLE_TESTS=OFF -DCMAKE_BUILD_TYPE=Release -DSTRINDLE_WERROR=ON
cmake --build build/bench -j2
STRINDLE_BENCH_SIZE=64K timeout 120 build/bench/bench/engine_bench --benchmark_min_time=0.01
timeout 300 python3 bench/map --size 1M --runs 1 --bench build/bench/bench/map_bench --strindle build/bench/strindle
timeout 900 python3 bench/run --size 256K --runs 1 --timeout 2 --no-doc --strindle build/bench/strindle \
  --windows-cases 1,2
