#!/usr/bin/env bash
# Sets up what the native build needs, builds the program with its manual page and completions
# (what cmake --install build/native installs; no test), and runs one silent replacement on the
# bundled sample, printing its run log.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh native
# The tests need GoogleTest, which this set-up leaves out; a later scripts/test.sh configures them
# back in (the preset asks for them).
cmake --preset native -DSTRINDLE_TESTS=OFF >/dev/null
cmake --build --preset native >/dev/null
work=$(mktemp -d)
cp samples/letter.txt "$work/"
cd "$work"
"$OLDPWD/build/native/strindle" -s -i letter.txt -f "old" -r "new" -l run.log letter-new.txt
cat run.log
echo "(output in $work/letter-new.txt)"
