#!/usr/bin/env bash
# The Windows builds and their tests under Wine: the unit tables and the fault table as Windows
# programs, the Windows-only cases, the executable's shape, and the native end-to-end table (its
# driver comes from the native phase) run against Strindle.exe.
# The 64-bit build of the same sources runs everything. The shipped 32-bit build runs everything
# too where 32-bit code runs natively; where it is emulated (see setup.sh), each start takes a
# minute, and it runs the unit tables (one process), the basic Windows cases and a few cases of the
# end-to-end table (the fault table's program upsets 32-bit Wine under qemu; see tests/windows).
# needs: 10-native
set -euo pipefail
for preset in windows64 windows; do
  cmake --preset $preset
  cmake --build --preset $preset
done
bash scripts/wine-prefix.sh
how32=$(python3 cmake/how32.py)
for preset in windows64 windows; do
  case $preset in
    windows64) echo "--- windows64: the x86_64 build, every Windows test" ;;
    windows)
      if [ "$how32" = native ]; then
        echo "--- windows: the shipped i686 build; 32-bit code runs natively here, so every Windows test"
      else
        echo "--- windows: the shipped i686 build; 32-bit code is $how32 here, so the unit tables (one process),"
        echo "    the basic Windows cases and a few end-to-end cases"
      fi ;;
  esac
  start=$(date +%s)
  ctest --preset $preset -L '^windows$'
  echo "--- $preset: tests took $(( $(date +%s) - start )) s"
done
# What the i686 build did not run here, by name: those tables ran against the x86_64 build only.
if [ "$how32" != native ]; then
  listed() { ctest --preset "$1" -N -L '^windows$' | sed -n 's/^ *Test *#[0-9]*: //p' | sed 's/\.\(i686\|x86_64\)\b/.ARCH/' | sort; }
  left=$(comm -23 <(listed windows64) <(listed windows) | sed 's/\.ARCH/.i686/')
  echo "--- left to the x86_64 build (32-bit code is $how32 here), not run against the i686 build:"
  echo "${left:-  (none)}" | sed 's/^/  /'
  echo "  and, inside unit.i686, the dialog cases UsageDialog.* and Table/SystemCommand.* (25-gui runs them on a display)"
fi
