#!/usr/bin/env bash
# The Unix mode of an output Strindle.exe replaces under Wine. Wine keeps no security descriptor
# of its own for a file: it makes one up from the Unix mode when it is read, and makes a new
# file's mode up from the descriptor it is created with (read access there comes with the execute
# bit, and an entry for any account of the caller sets the owner's and the group's bits alike).
# Whatever the replaced output's group comes to, others never gain: their bits stay within the
# original's, and the descriptor read back through Windows is the original's (where others had no
# write access, which Wine's own mask for new files takes from them). A new output gets what a
# plain create gives it.
# Usage: modes.sh PATH-TO-STRINDLE-EXE PATH-TO-SHOW-SECURITY-EXE
set -uo pipefail
exe=$(realpath "$1")
show=$(realpath "$2")
here="$(cd "$(dirname "$0")" && pwd)"
run="$here/../../scripts/wine-run.sh"
base=$(mktemp -d)
trap 'rm -rf -- "$base"' EXIT
umask 022
failed=0

security() {   # the security descriptor of file $1 as Windows reports it
  (cd "$(dirname "$1")" && "$run" "$show" "$(basename "$1")" 2>&1 | tr -d '\r')
}

# check NAME MODE HOW EXPECTED: out.txt made with MODE (- for none), Strindle.exe run with HOW
# (inplace: out.txt is the input; copy: in.txt is), and out.txt's mode afterwards compared with
# EXPECTED; others gaining any bit, or the descriptor changing, fails too.
check() {
  local name=$1 mode=$2 how=$3 expected=$4
  local dir="$base/$name"
  mkdir -p "$dir"
  printf abc > "$dir/in.txt"
  local input=in.txt before=""
  if [ "$mode" != - ]; then
    printf abc > "$dir/out.txt" && chmod "$mode" "$dir/out.txt"
    before=$(security "$dir/out.txt")
  fi
  [ "$how" = inplace ] && input=out.txt
  (cd "$dir" && "$run" "$exe" -s -i "$input" -f b -r B -l run.log out.txt >/dev/null 2>&1)
  local got content after problems=""
  got=$(stat -c %a "$dir/out.txt" 2>/dev/null)
  content=$(cat "$dir/out.txt" 2>/dev/null)
  [ "$content" = aBc ] || problems+=" content '$content', log: $(tr -d '\r' 2>/dev/null < "$dir/run.log" | tr '\n' ' ');"
  [ "$got" = "$expected" ] || problems+=" mode $got, expected $expected;"
  if [ "$mode" != - ]; then
    # Others' bits afterwards within the original's: nothing gained.
    (( (8#$got & 7) & ~(8#$mode & 7) )) && problems+=" others gained: $mode -> $got;"
    if (( (8#$mode & 2) == 0 )); then
      after=$(security "$dir/out.txt")
      [ "$after" = "$before" ] || problems+=" security '$before' became '$after';"
    fi
  fi
  if [ -z "$problems" ]; then
    echo "[PASS] $name: $mode -> $got"
  else
    echo "[FAIL] $name:$problems"
    failed=1
  fi
}

# name                    mode  how      mode afterwards
check OwnerOnly           600   inplace  750
check GroupReads          640   inplace  750
check GroupWrites         660   inplace  750
check OthersRead          644   inplace  754
check OthersReadNoGroup   604   inplace  754
check OthersWrite         666   inplace  754
check Executable          755   inplace  754
check OwnerExecutable     700   inplace  750
check OwnerOnlyCopied     600   copy     750
check OthersReadCopied    644   copy     754
check NewOutput           -     copy     644

exit $failed
