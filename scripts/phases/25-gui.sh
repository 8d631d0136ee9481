#!/usr/bin/env bash
# The dialogs on Windows: the resources read back from Strindle.exe, and a GUI test that drives
# the running program through window calls under Wine on a virtual X display.
# needs: 20-windows
set -euo pipefail

cmake --preset windows >/dev/null
cmake --build --preset windows --target strindle
python3 tests/windows/test_resources.py build/windows/Strindle.exe

# The GUI test runs a 64-bit build of the same sources under 64-bit Wine: 32-bit Wine needs a
# kernel that runs 32-bit Linux programs, which not every machine here has.
cmake --preset windows64 >/dev/null
cmake --build --preset windows64 --target strindle gui_tests gui_probe
python3 tests/windows/test_resources.py build/windows64/Strindle.exe

export WINEPREFIX=$PWD/build/wineprefix64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
dir=$PWD/build/windows64
status=0
timeout 900 xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -c '
  set -u
  # A new prefix takes a minute or two to set up; do it before the timed checks.
  timeout 300 "$1" wineboot -i >/dev/null 2>&1 || echo "25-gui: wineboot did not finish" >&2
  timeout 480 "$1" "$2/tests/gui/gui_tests.exe" "$2/Strindle.exe" "$2/tests/gui/gui_probe.dll"
  rc=$?
  timeout 60 /usr/lib/wine/wineserver64 -k 2>/dev/null
  exit $rc' gui "$wine" "$dir" || status=$?

# Where 32-bit code runs natively, the shipped i686 build is driven the same way.
if [ "$(python3 tests/windows/how32.py)" = native ]; then
  echo "25-gui: the GUI test against the i686 build too"
  cmake --build --preset windows --target strindle gui_tests gui_probe
  dir=$PWD/build/windows
  timeout 900 xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -c '
    set -u
    timeout 480 wine "$1/tests/gui/gui_tests.exe" "$1/Strindle.exe" "$1/tests/gui/gui_probe.dll"
    rc=$?
    timeout 60 /usr/lib/wine/wineserver64 -k 2>/dev/null
    exit $rc' gui "$dir" || status=$?
else
  echo "25-gui: 32-bit code is emulated here; the GUI test ran against the x86_64 build only"
fi
exit "$status"
