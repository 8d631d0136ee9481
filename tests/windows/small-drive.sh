#!/usr/bin/env bash
# Runs the command given with drive S: of the tests' Wine prefix mapped onto a 1 MiB tmpfs, so
# that a disk really fills. The tmpfs is mounted in a mount namespace of the command's own, where
# the Wine server it starts lives too: the kernel takes the mount away when they end, however they
# end (a failed case, a crash, a timeout's SIGKILL). Nothing else may use the prefix meanwhile
# (the test runs alone). Where no namespace or mount is allowed (not root), S: stays unmapped and
# the cases that need it say that they were skipped.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../../scripts/wine-env.sh"
link="$WINEPREFIX/dosdevices/s:"

if [ "${STRINDLE_SMALL_DRIVE_INSIDE:-}" != 1 ]; then
  # A link an earlier run could not remove must not make S: answer as a folder of this disk.
  rm -f "$link"
  # The server must start inside the namespace, where the mount is seen.
  "$STRINDLE_WINESERVER" -k 2>/dev/null
  "$STRINDLE_WINESERVER" -w 2>/dev/null
  if err=$(unshare --mount --propagation private true 2>&1); then
    STRINDLE_SMALL_DRIVE_INSIDE=1 exec unshare --mount --propagation private "$0" "$@"
  fi
  echo "small drive: no mount namespace ($err); the full-disk cases are skipped"
  exec "$@"
fi

mnt="$(mktemp -d "${TMPDIR:-/tmp}/strindle-small-drive.XXXXXX")"
finish() {
  "$STRINDLE_WINESERVER" -k 2>/dev/null
  "$STRINDLE_WINESERVER" -w 2>/dev/null
  rm -f "$link"
  if mountpoint -q "$mnt"; then umount "$mnt"; fi
  rmdir "$mnt"
}
trap finish EXIT
trap 'exit 143' TERM INT HUP
mkdir -p "$WINEPREFIX/dosdevices"
if err=$(mount -t tmpfs -o size=1m,mode=0777 strindle-small-drive "$mnt" 2>&1); then
  ln -sfn "$mnt" "$link"
  echo "small drive: S: is a 1 MiB tmpfs at $mnt, seen only by this test"
else
  echo "small drive: mount refused ($err); the full-disk cases are skipped"
fi
"$@"
