#!/usr/bin/env bash
# Strindle.exe against links that Wine shows as the files they lead to (Wine 8 makes no Windows
# symbolic links, but follows the Unix ones in its drives): a link as output stays a link and the
# file it leads to gets the content, in that file's own folder; a link that leads to itself or
# round in a circle is refused; a log that is the output or the input through a link is refused.
# Usage: links.sh PATH-TO-STRINDLE-EXE
set -uo pipefail
exe=$(realpath "$1")
here="$(cd "$(dirname "$0")" && pwd)"
run="$here/../../scripts/wine-run.sh"
base=$(mktemp -d)
trap 'rm -rf -- "$base"' EXIT
failed=0

# Every file below the folder as "name: content" (line ends shown as \r and \n) and every link
# as "name -> target", one a line.
listing() {
  (cd "$1" && find . -mindepth 1 \( -type l -printf '%P -> %l\n' \) -o \
     \( -type f -printf '%P: ' -exec perl -0777 -pe 's/\r/\\r/g; s/\n/\\n/g' {} \; -printf '\n' \) | sort)
}

log() {   # the run log for output $1 ending in line $2, as listing shows it
  printf '[LOG]\\r\\nInputFile=in.txt\\r\\nOutputFile=%s\\r\\nReplaceString=B\\r\\nFindString=b\\r\\n%s\\r\\n' "$1" "$2"
}

# check NAME SETUP ARGS EXPECTED: runs in a fresh folder prepared by SETUP, compares the listing.
check() {
  local name=$1 setup=$2 args=$3 expected=$4
  local dir="$base/$name"
  mkdir -p "$dir" && (cd "$dir" && printf abc > in.txt && eval "$setup")
  (cd "$dir" && eval "\"$run\" \"$exe\" $args" >/dev/null 2>&1)
  local got
  got=$(listing "$dir")
  if [ "$got" = "$expected" ]; then
    echo "[PASS] $name"
  else
    echo "[FAIL] $name: files afterwards"; echo "$got" | sed 's/^/  /'
    echo "  expected"; echo "$expected" | sed 's/^/  /'
    failed=1
  fi
}

check LinkAsOutputStaysALink 'mkdir t && printf old > t/target.txt && ln -s t/target.txt out.txt' \
  '-s -i in.txt -f b -r B -l run.log out.txt' \
  "$(printf '%s\n' 'in.txt: abc' 'out.txt -> t/target.txt' "run.log: $(log out.txt 'Replace count =1')" 't/target.txt: aBc' | sort)"
check LinkToANewFolderStaysALink 'mkdir t && printf old > t/target.txt && ln -s t sub' \
  '-s -i in.txt -f b -r B sub\\target.txt' \
  "$(printf '%s\n' 'in.txt: abc' 'sub -> t' 't/target.txt: aBc' | sort)"
check InPlaceThroughALink 'ln -s in.txt link.txt' \
  '-s -i link.txt -f b -r B in.txt' \
  "$(printf '%s\n' 'in.txt: aBc' 'link.txt -> in.txt' | sort)"
check LinkToItself 'ln -s loop.txt loop.txt' \
  '-s -i in.txt -f b -r B -l run.log loop.txt' \
  "$(printf '%s\n' 'in.txt: abc' 'loop.txt -> loop.txt' "run.log: $(log loop.txt 'ERROR=Failed to open file [loop.txt]')" | sort)"
check LinkCycle 'ln -s b.txt a.txt && ln -s a.txt b.txt' \
  '-s -i in.txt -f b -r B -l run.log a.txt' \
  "$(printf '%s\n' 'a.txt -> b.txt' 'b.txt -> a.txt' 'in.txt: abc' "run.log: $(log a.txt 'ERROR=Failed to open file [a.txt]')" | sort)"
check LogLinkedToTheOutput 'printf earlier > out.txt && ln -s out.txt run.log' \
  '-s -i in.txt -f b -r B -l run.log out.txt' \
  "$(printf '%s\n' 'in.txt: abc' 'out.txt: earlier' 'run.log -> out.txt' | sort)"
check LogLinkedToTheInput 'ln -s in.txt run.log' \
  '-s -i in.txt -f b -r B -l run.log out.txt' \
  "$(printf '%s\n' 'in.txt: abc' 'run.log -> in.txt' | sort)"
# A symlink that leads to no file, as output or log: the file it leads to is created there, as a plain
# create through it would create it, and the symlink stays; where the folder it leads into is missing,
# the run is refused (the output) or goes on without it (the log). A log that leads to the output's
# name through such a symlink is refused with the run.
check DanglingLinkAsOutput 'mkdir t && ln -s t/target.txt out.txt' \
  '-s -i in.txt -f b -r B -l run.log out.txt' \
  "$(printf '%s\n' 'in.txt: abc' 'out.txt -> t/target.txt' "run.log: $(log out.txt 'Replace count =1')" 't/target.txt: aBc' | sort)"
check DanglingLinkIntoAMissingFolder 'ln -s t/target.txt out.txt' \
  '-s -i in.txt -f b -r B -l run.log out.txt' \
  "$(printf '%s\n' 'in.txt: abc' 'out.txt -> t/target.txt' "run.log: $(log out.txt 'ERROR=Failed to open file [out.txt]')" | sort)"
check DanglingLinkAsLog 'mkdir logs && ln -s logs/run.txt run.log' \
  '-s -i in.txt -f b -r B -l run.log out.txt' \
  "$(printf '%s\n' 'in.txt: abc' "logs/run.txt: $(log out.txt 'Replace count =1')" 'out.txt: aBc' 'run.log -> logs/run.txt' | sort)"
check LogDanglingLinkToTheOutput 'ln -s out.txt run.log' \
  '-s -i in.txt -f b -r B -l run.log out.txt' \
  "$(printf '%s\n' 'in.txt: abc' 'run.log -> out.txt' | sort)"
exit $failed
