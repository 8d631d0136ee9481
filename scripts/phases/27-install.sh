#!/usr/bin/env bash
# Installing and packaging: the manual page lints clean, the native build installs into a temporary
# prefix (the program, its manual page and the shell completions where each shell looks), and CPack
# makes the .deb of the native build, which lintian must find no error or warning in, and the .zip of
# the shipped Strindle.exe with its README.txt and LICENSE.txt. Each is listed; nothing is installed
# on the machine itself.
# needs: 10-native 20-windows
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
completions=(share/bash-completion/completions/strindle share/zsh/vendor-completions/_strindle
             share/fish/vendor_completions.d/strindle.fish)
for f in bin/strindle share/man/man1/strindle.1.gz share/doc/strindle/copyright share/doc/strindle/changelog.gz \
         "${completions[@]}"; do
  [ -f "$prefix/$f" ] || { echo "install: $f missing" >&2; exit 1; }
done
"$prefix/bin/strindle" --version

echo "--- cpack (native)"
rm -rf build/native/packages
(cd build/native && cpack >/dev/null)
deb=$(ls build/native/packages/strindle_*.deb)
echo "$deb"
contents=$(dpkg-deb --contents "$deb")
echo "$contents"
for f in "${completions[@]}"; do
  grep -q " \./usr/$f\$" <<<"$contents" || { echo "deb: /usr/$f missing" >&2; exit 1; }
done

echo "--- lintian"
lintian --fail-on error,warning "$deb"

echo "--- cpack (Windows)"
rm -rf build/windows/packages
(cd build/windows && cpack >/dev/null)
zip=$(ls build/windows/packages/Strindle-*.zip)
echo "$zip"
python3 tests/windows/check_zip.py "$zip"
