#!/usr/bin/env python3
"""Makes strindle's completions for bash, zsh and fish from one description of its flags.

    make_completions.py flags.txt OUTDIR

writes OUTDIR/strindle.bash, OUTDIR/_strindle and OUTDIR/strindle.fish. Each walks the words
before the cursor the way the program's getopt_long does (a flag that takes a value takes the
next word, whatever it is; --name=value carries its own; -- ends the options) and then offers:
nothing after a flag that takes a string, file names after a flag that takes a file name, the
flags after '-', and file names (the output) otherwise. Grouped short flags (-si) are not walked.
"""
import pathlib
import sys

KINDS = ("file", "text", "switch", "end", "info")
HEADER = "{comment} {shell} completion for strindle, made by make_completions.py from flags.txt: edit that.\n"


class Flag:
    def __init__(self, name, kind, what):
        self.m_strName = name
        self.m_strKind = kind
        self.m_strWhat = what


def read_flags(path):
    flags = []
    for number, line in enumerate(pathlib.Path(path).read_text().splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        parts = line.split(None, 2)
        if len(parts) != 3 or parts[1] not in KINDS or not parts[0].startswith("-"):
            sys.exit(f"{path}:{number}: expected FLAG {'|'.join(KINDS)} DESCRIPTION")
        if "'" in line:
            sys.exit(f"{path}:{number}: no single quotes, please: the shells get the texts quoted")
        flags.append(Flag(*parts))
    if sum(f.m_strKind == "end" for f in flags) != 1:
        sys.exit(f"{path}: exactly one flag must end the flags")
    return flags


def walked(flags):
    """The flags the word walk acts on: all but the info ones, which change nothing."""
    return [f for f in flags if f.m_strKind != "info"]


def bash(flags):
    walk = []
    for f in walked(flags):
        action = {"switch": ":", "end": "ended=1"}.get(f.m_strKind, f"pending={f.m_strKind}")
        walk.append(f"                '{f.m_strName}') {action} ;;")
    names = " ".join(f"'{f.m_strName}'" for f in flags)
    return HEADER.format(comment="#", shell="bash") + f"""
_strindle()
{{
    local cur prev words cword
    # '=' splits no word: --find=x is one, as the program reads it.
    _init_completion -n = || return

    # The arguments before the cursor, as the program reads them.
    local pending= ended= word i
    for ((i = 1; i < cword; i++)); do
        word=${{words[i]}}
        if [[ -n $pending ]]; then
            pending=
        elif [[ -z $ended ]]; then
            case $word in
{chr(10).join(walk)}
            esac
        fi
    done

    case $pending in
        text) return ;;
        file) _filedir; return ;;
    esac
    if [[ -z $ended && $cur == -* ]]; then
        local flag
        for flag in {names}; do
            [[ $flag == "$cur"* ]] && COMPREPLY+=("$flag")
        done
        return
    fi
    _filedir
}} &&
    complete -F _strindle strindle
"""


def zsh(flags):
    walk = []
    for f in walked(flags):
        action = {"switch": ":", "end": "ended=1"}.get(f.m_strKind, f"pending={f.m_strKind} what='{f.m_strWhat}'")
        walk.append(f"      ('{f.m_strName}') {action} ;;")
    described = "\n".join(f"    '{f.m_strName}:{f.m_strWhat}'" for f in flags)
    return "#compdef strindle\n" + HEADER.format(comment="#", shell="zsh") + f"""
local pending= ended= what= word
local -i i
# The arguments before the cursor, as the program reads them.
for (( i = 2; i < CURRENT; i++ )); do
  word=${{words[i]}}
  if [[ -n $pending ]]; then
    pending=
  elif [[ -z $ended ]]; then
    case $word in
{chr(10).join(walk)}
    esac
  fi
done

case $pending in
  (text) _message -e values "$what"; return 1 ;;
  (file) _files; return ;;
esac
if [[ -z $ended && $PREFIX == -* ]]; then
  local -a flags=(
{described}
  )
  _describe -t flags 'strindle flag' flags
  return
fi
_files
"""


def literal(name):
    return name.replace("?", "\\?").replace("*", "\\*")


def fish(flags):
    walk = []
    for f in walked(flags):
        action = {"switch": "true", "end": "set ended 1"}.get(f.m_strKind, f"set pending {f.m_strKind}")
        walk.append(f"            case '{f.m_strName}'\n                {action}")
    # complete expands what -a gives it once more: a ? or * would be a wildcard there.
    offers = "\n".join(f"complete -c strindle -n '__strindle_offers flags' -a '{literal(f.m_strName)}' -d '{f.m_strWhat}'"
                       for f in flags)
    return HEADER.format(comment="#", shell="fish") + f"""
# What the word under the cursor can be: nothing (a string follows a flag), files or flags.
function __strindle_offers
    set -l words (commandline -opc)
    set -l current (commandline -ct)
    set -l pending
    set -l ended
    # The arguments before the cursor, as the program reads them.
    set -e words[1]
    for word in $words
        if test -n "$pending"
            set pending
        else if test -z "$ended"
            switch "$word"
{chr(10).join(walk)}
            end
        end
    end

    set -l offer files
    if test "$pending" = text
        set offer nothing
    else if test -z "$pending"; and test -z "$ended"; and string match -q -- '-*' $current
        set offer flags
    end
    test "$offer" = "$argv[1]"
end

complete -c strindle -f
complete -c strindle -n '__strindle_offers files' -F
{offers}
"""


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_completions.py flags.txt OUTDIR")
    flags = read_flags(sys.argv[1])
    out = pathlib.Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    for name, make in (("strindle.bash", bash), ("_strindle", zsh), ("strindle.fish", fish)):
        (out / name).write_text(make(flags))


if __name__ == "__main__":
    main()
