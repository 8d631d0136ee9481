#!/usr/bin/env bash
# Maps drive S: of the tests' Wine prefix onto a 1 MiB tmpfs, so that a disk really fills; with
# --remove undoes it. Mounting needs root: where it is refused, S: stays unmapped and the cases
# that need it say that they were skipped.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../../scripts/wine-env.sh"
mnt="$WINEPREFIX-small-drive"
link="$WINEPREFIX/dosdevices/s:"
if [ "${1:-}" = "--remove" ]; then
  rm -f "$link"
  if mountpoint -q "$mnt"; then umount "$mnt"; fi
  rmdir "$mnt" 2>/dev/null
  exit 0
fi
mkdir -p "$mnt" "$WINEPREFIX/dosdevices"
if ! mountpoint -q "$mnt" && ! err=$(mount -t tmpfs -o size=1m,mode=0777 strindle-small-drive "$mnt" 2>&1); then
  echo "small drive: mount refused ($err); the full-disk cases are skipped"
  rm -f "$link"
  exit 0
fi
ln -sfn "$mnt" "$link"
echo "small drive: S: is a 1 MiB tmpfs at $mnt"
