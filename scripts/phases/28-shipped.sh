#!/usr/bin/env bash
# The shipped program, tried as a user gets it: Strindle.exe taken out of the .zip that the install
# phase built, the very file every test ran (same hash); its import slots checked; under Wine on a
# virtual X display its usage dialog and About box shown and closed on Escape, touching nothing;
# then one silent run whose output and log must equal the expected files byte for byte. This runs
# on every machine: where 32-bit code is emulated, each start of the i686 program takes a minute
# or two.
# needs: 27-install
set -euo pipefail
how32=$(python3 cmake/how32.py)
build=$PWD/build/windows
zip=$(ls "$build"/packages/Strindle-*-win32.zip)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "--- the shipped build: $zip (32-bit code is $how32 here)"

python3 - "$zip" "$work/Strindle.exe" <<'PY'
import shutil, sys, zipfile
archive = zipfile.ZipFile(sys.argv[1])
name = next(n for n in archive.namelist() if n.split("/")[-1] == "Strindle.exe")
with archive.open(name) as src, open(sys.argv[2], "wb") as dst:
    shutil.copyfileobj(src, dst)
PY
shipped=$(sha256sum <"$work/Strindle.exe" | cut -d' ' -f1)
built=$(sha256sum <"$build/Strindle.exe" | cut -d' ' -f1)
if [ "$shipped" != "$built" ]; then
  echo "28-shipped: the .zip's Strindle.exe ($shipped) is not the tested $build/Strindle.exe ($built)" >&2
  exit 1
fi
echo "sha256 $shipped: the .zip carries the tested file"

echo "--- import slots of the shipped file"
python3 tests/windows/check_pe.py "$work/Strindle.exe" "$build/Strindle.map" i686 \
  --delay user32.dll:LoadIconA,user32.dll:DialogBoxParamA,user32.dll:GetSystemMenu,user32.dll:WinHelpA

source scripts/wine-env.sh
timeout 600 bash scripts/wine-prefix.sh >/dev/null || echo "28-shipped: the Wine prefix was not made" >&2

echo "--- the dialogs of the shipped file"
cmake --build --preset windows --target gui_tests gui_probe >/dev/null
start=$(date +%s)
status=0
timeout 1200 xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -c '
  set -u
  timeout 900 "$STRINDLE_WINE" "$1/tests/gui/gui_tests.exe" "$2" "$1/tests/gui/gui_probe.dll" --gtest_filter="Shipped.*"
  rc=$?
  timeout 60 "$STRINDLE_WINESERVER" -k 2>/dev/null
  exit $rc' shipped "$build" "$work/Strindle.exe" >"$work/gui.log" 2>&1 || status=$?
cat "$work/gui.log"
echo "--- the dialogs took $(( $(date +%s) - start )) s"
if [ "$status" -ne 0 ]; then
  if [ "$how32" != native ] && ! grep -q '^\[       OK \] Shipped.WineShowsAWindow' "$work/gui.log"; then
    echo "############################################################################################"
    echo "28-shipped: 32-bit Wine shows no window on this machine (32-bit code is $how32 here)."
    echo "NOT TRIED: the usage dialog, the About box and closing them on Escape, in the shipped file."
    echo "The import slots were checked above, and the silent run follows."
    echo "############################################################################################"
  else
    echo "28-shipped: the shipped program's dialogs failed (status $status)" >&2
    exit 1
  fi
fi

echo "--- one silent run of the shipped file"
fixture=tests/windows/shipped
run=$work/run
mkdir "$run"
cp "$fixture/in.txt" "$run/"
start=$(date +%s)
(cd "$run" && timeout 900 "$STRINDLE_WINE" "$work/Strindle.exe" -s -i in.txt -f cat -r tiger -l run.log out.txt)
timeout 60 "$STRINDLE_WINESERVER" -k 2>/dev/null || true
echo "the silent run took $(( $(date +%s) - start )) s"
ls "$run"
cmp "$fixture/out.txt" "$run/out.txt"
cmp "$fixture/run.log" "$run/run.log"
cmp "$fixture/in.txt" "$run/in.txt"
[ "$(ls "$run" | tr '\n' ' ')" = "in.txt out.txt run.log " ] || { echo "28-shipped: other files were left" >&2; exit 1; }
echo "output and log are the expected bytes"
