#!/usr/bin/env bash
# Sets up, builds the native program and runs one silent replacement on the bundled sample.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native --target strindle >/dev/null
work=$(mktemp -d)
cp samples/letter.txt "$work/"
cd "$work"
"$OLDPWD/build/native/strindle" -s -i letter.txt -f "old" -r "new" -l run.log letter-new.txt
cat run.log
echo "(output in $work/letter-new.txt)"
