#!/usr/bin/env bash
# Takes the screenshots of the usage dialog and the About box in docs/, under Wine on a virtual
# X display: Wine's own desktop window draws the captions and frames.
#
#   bash scripts/screenshots.sh [BUILD_DIR]
#
# Without BUILD_DIR it builds the windows preset, the shipped i686 program; with one (say
# build/windows64) it takes the build there. Either runs under the tests' Wine prefix and loader
# (scripts/wine-env.sh); WINE names another loader.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
command -v import >/dev/null || { echo "screenshots: installing imagemagick"; apt-get install -y -qq imagemagick >/dev/null; }
if [ $# -eq 0 ]; then
  cmake --preset windows >/dev/null
  cmake --build --preset windows --target strindle post_message
  build=build/windows
else
  build=$1
fi
for f in "$build/Strindle.exe" "$build/tests/gui/post_message.exe"; do
  [ -f "$f" ] || { echo "screenshots: $f is missing" >&2; exit 1; }
done

source scripts/wine-env.sh
wine=${WINE:-$STRINDLE_WINE}
work=$(mktemp -d)
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  timeout 30 "$STRINDLE_WINESERVER" -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=$display

desktop() { timeout 120 "$wine" explorer /desktop=shot,800x400 "$@"; }
winpath() { local p; p=$(realpath "$1"); echo "Z:${p//\//\\}"; }
# The X window with this title, once Wine has mapped it (waits up to two minutes).
wait_window() {
  local id
  for _ in $(seq 600); do
    id=$(xwininfo -root -tree 2>/dev/null | awk -v t="\"$1\":" '$2 == t || index($0, t) {print $1; exit}')
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  echo "screenshots: no window \"$1\" appeared" >&2
  return 1
}
post() { desktop "$(winpath "$build/tests/gui/post_message.exe")" "$@"; }

# A new prefix takes a minute or two to set up; do it before anything waits for a window.
timeout 300 "$wine" wineboot -i >/dev/null 2>&1 || true
exe=$(winpath "$build/Strindle.exe")
(cd "$work" && desktop "$exe") &
pids+=($!)
desk=$(wait_window "shot - Wine desktop")
wait_window Strindle >/dev/null
post Strindle 0x0112 0x0010        # WM_SYSCOMMAND with the About entry's command
wait_window "About Strindle" >/dev/null
sleep 3
import -window "$desk" docs/about-box.png
post "About Strindle" 0x0111 1     # WM_COMMAND IDOK
# Closing the About box activates the usage dialog, which Wine's desktop leaves inactive at first.
sleep 3
import -window "$desk" docs/usage-dialog.png
post Strindle 0x0111 2             # WM_COMMAND IDCANCEL
wait "${pids[0]}" || true
echo "screenshots: docs/usage-dialog.png docs/about-box.png"
