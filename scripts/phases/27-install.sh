#!/usr/bin/env bash
# Installing and packaging: the manual page lints clean, the native build installs into a temporary
# prefix, and CPack makes the .deb of the native build, which lintian must find no error or warning
# in, and the .zip of the shipped Strindle.exe. Each is listed; nothing is installed on the machine
# itself.
set -euo pipefail

echo "--- manual page"
warnings=$(groff -ww -man -z -Tutf8 docs/strindle.1 2>&1)
if [ -n "$warnings" ]; then
  echo "$warnings" >&2
  exit 1
fi

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
echo "--- cmake --install build/native"
cmake --install build/native --prefix "$prefix" >/dev/null
(cd "$prefix" && find . -type f | sort)
for f in bin/strindle share/man/man1/strindle.1.gz share/doc/strindle/copyright share/doc/strindle/changelog.gz; do
  [ -f "$prefix/$f" ] || { echo "install: $f missing" >&2; exit 1; }
done
"$prefix/bin/strindle" --version

echo "--- cpack (native)"
rm -rf build/native/packages
(cd build/native && cpack >/dev/null)
deb=$(ls build/native/packages/strindle_*.deb)
echo "$deb"
dpkg-deb --contents "$deb"

echo "--- lintian"
lintian --fail-on error,warning "$deb"

echo "--- cpack (Windows)"
rm -rf build/windows/packages
(cd build/windows && cpack >/dev/null)
zip=$(ls build/windows/packages/Strindle-*.zip)
echo "$zip"
python3 - "$zip" <<'PY'
import sys, zipfile
names = zipfile.ZipFile(sys.argv[1]).namelist()
print("\n".join(names))
if {n.split("/", 1)[-1] for n in names} != {"Strindle.exe", "README.md", "LICENSE"}:
    sys.exit("the .zip must hold Strindle.exe, README.md and LICENSE")
PY
