#!/usr/bin/env bash
# The dialogs on Windows: the resources read back from Strindle.exe, and a GUI test that drives
# the running program through window calls under Wine on a virtual X display.
# needs: 20-windows
set -euo pipefail

cmake --preset windows >/dev/null
cmake --build --preset windows --target strindle
python3 tests/windows/test_resources.py build/windows/Strindle.exe

# The GUI test runs a 64-bit build of the same sources under 64-bit Wine on every machine; the
# shipped i686 build runs it too where 32-bit code runs natively (below), and 28-shipped shows its
# dialogs once on every machine.
cmake --preset windows64 >/dev/null
cmake --build --preset windows64 --target strindle gui_tests gui_probe unit_tests
python3 tests/windows/test_resources.py build/windows64/Strindle.exe

# The tests' Wine prefix and programs; a new prefix takes a minute or two to set up, done before
# the timed checks.
source scripts/wine-env.sh
timeout 300 bash scripts/wine-prefix.sh >/dev/null || echo "25-gui: the Wine prefix was not made" >&2
dir=$PWD/build/windows64
status=0
timeout 900 xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -c '
  set -u
  timeout 480 "$STRINDLE_WINE" "$1/tests/gui/gui_tests.exe" "$1/Strindle.exe" "$1/tests/gui/gui_probe.dll"
  rc=$?
  # The unit tables'"'"' dialog cases, which need a display.
  timeout 300 "$STRINDLE_WINE" "$1/tests/windows/unit_tests.exe" --gtest_filter="*SystemCommand*:*UsageDialog*" || rc=1
  timeout 60 "$STRINDLE_WINESERVER" -k 2>/dev/null
  exit $rc' gui "$dir" || status=$?

# Where 32-bit code runs natively, the shipped i686 build is driven the same way.
if [ "$(python3 cmake/how32.py)" = native ]; then
  echo "25-gui: the GUI test against the i686 build too"
  cmake --build --preset windows --target strindle gui_tests gui_probe
  dir=$PWD/build/windows
  timeout 900 xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -c '
    set -u
    timeout 480 "$STRINDLE_WINE" "$1/tests/gui/gui_tests.exe" "$1/Strindle.exe" "$1/tests/gui/gui_probe.dll"
    rc=$?
    timeout 60 "$STRINDLE_WINESERVER" -k 2>/dev/null
    exit $rc' gui "$dir" || status=$?
else
  echo "25-gui: 32-bit code is emulated here; left to the x86_64 build, not run against the i686 build:"
  echo "  the GUI test (Dialogs.*, UsageDialog/Closing.*) and the unit tables' dialog cases"
  echo "  (UsageDialog.*, Table/SystemCommand.*); 28-shipped shows the i686 dialogs once"
fi
exit "$status"
