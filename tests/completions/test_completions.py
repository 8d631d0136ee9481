#!/usr/bin/env python3
"""The shell completions as each shell runs them.

    test_completions.py --shell bash|zsh|fish --cmake CMAKE --build BUILD_DIR

installs the build into a temporary prefix, has the shell find strindle's completion where it
looks for one (bash-completion's loader, zsh's fpath with compinit, fish's vendor folders on
XDG_DATA_DIRS), asks it for the completions of each command line of the table in a folder
holding two files, and compares what comes back. The flags expected after '-' are the ones the
installed program's --help names, so a flag the program gained but the completions lack shows.
Exits 77 (skipped) where the shell is not installed.
"""
import argparse
import os
import pathlib
import pty
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

SKIPPED = 77
FILES = {"in.txt", "-old.txt"}   # the folder's two files; one looks like a flag
NOTHING = set()
FLAGS = object()                 # the flags strindle --help names

# (what, command line up to the cursor, what the shell must offer)
LONG_NAMES = {"--", "--silent", "--dry-run", "--input", "--find", "--replace", "--find-file", "--replace-file",
              "--log", "--help", "--version"}
CASES = [
    ("flags after a dash", "strindle -", FLAGS),
    ("flags after a dash, a value given", "strindle -f old -", FLAGS),
    ("flags starting with --", "strindle --", LONG_NAMES),
    ("long names that start with what is typed", "strindle --re", {"--replace", "--replace-file"}),
    ("files after -i", "strindle -s -i ", FILES),
    ("files after --input", "strindle -s --input ", FILES),
    ("files after --find-file", "strindle -s -i in.txt --find-file ", FILES),
    ("files after -l", "strindle -s -i in.txt -l ", FILES),
    ("files for the output", "strindle -s -i in.txt -f old -r new ", FILES),
    ("files that start with what is typed", "strindle -s -i i", {"in.txt"}),
    ("an unknown upper-case flag waits for nothing", "strindle -s -I ", FILES),
    ("nothing after -f", "strindle -s -i in.txt -f ", NOTHING),
    ("nothing after --find", "strindle -s -i in.txt --find ", NOTHING),
    ("nothing after -r", "strindle -s -i in.txt -f old -r ", NOTHING),
    ("nothing after -f, even a dash", "strindle -f -", NOTHING),
    ("a flag's value is the next word, even a dash", "strindle -f -x ", FILES),
    ("-s as -f's value", "strindle -f -s -", FLAGS),
    ("a value given after =", "strindle --find=old ", FILES),
    ("after --, a dash starts a file name", "strindle -s -i in.txt -- -", {"-old.txt"}),
    ("-- as -f's value ends nothing", "strindle -s -f -- -", FLAGS),
    ("-- as -i's value", "strindle -s -i -- ", FILES),
    ("after --, the output", "strindle -s -i in.txt -f old -r new -- ", FILES),
]


def help_flags(strindle):
    """The flags the program's usage names: -x, --word, --, -?."""
    usage = subprocess.run([strindle, "--help"], capture_output=True, text=True, check=True).stdout
    usage = usage.split("\n\n", 3)[2]   # the flag list, between the summary and the notes
    return set(re.findall(r"(?<![\w'-])(--[a-z-]*|-[a-z?])(?=[\s,=]|$)", usage))


class Shell:
    """Asks one shell what it offers for a command line, with the completions in `prefix`."""

    def __init__(self, prefix, home, folder):
        self.m_prefix = prefix
        self.m_folder = folder
        self.m_env = dict(os.environ, HOME=str(home), PATH=f"{prefix}/bin:{os.environ['PATH']}",
                          XDG_DATA_DIRS=f"{prefix}/share:/usr/share", XDG_CONFIG_HOME=str(home / "config"),
                          XDG_DATA_HOME=str(home / "data"), TERM="dumb")


class Bash(Shell):
    SCRIPT = r"""
source /usr/share/bash-completion/bash_completion
__load_completion strindle || { echo "bash-completion found no completion for strindle" >&2; exit 3; }
spec=$(complete -p strindle) || exit 3
[[ $spec =~ -F\ ([^ ]+) ]] || { echo "not a function: $spec" >&2; exit 3; }
COMP_LINE=$1 COMP_POINT=${#1}
read -ra COMP_WORDS <<<"$1"
[[ $1 == *' ' ]] && COMP_WORDS+=("")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMPREPLY=()
"${BASH_REMATCH[1]}" strindle "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
(( ${#COMPREPLY[@]} == 0 )) || printf '%s\n' "${COMPREPLY[@]}"
"""

    def offers(self, line):
        run = subprocess.run(["bash", "--norc", "--noprofile", "-c", self.SCRIPT, "bash", line],
                             cwd=self.m_folder, env=self.m_env, capture_output=True, text=True, timeout=60)
        if run.returncode != 0:
            raise AssertionError(f"bash: status {run.returncode}: {run.stderr}")
        return set(run.stdout.splitlines())


class Fish(Shell):
    def offers(self, line):
        run = subprocess.run(["fish", "-c", "complete -C $argv[1]", line],
                             cwd=self.m_folder, env=self.m_env, capture_output=True, text=True, timeout=60)
        if run.returncode != 0 or run.stderr:
            raise AssertionError(f"fish: status {run.returncode}: {run.stderr}")
        return {entry.split("\t")[0] for entry in run.stdout.splitlines()}


class Zsh(Shell):
    """An interactive zsh on a terminal: Tab runs the completion, and a wrapper around compadd
    records every match it is given that fits what is typed, then the shell quits."""
    ZSHRC = r"""
fpath=({prefix}/share/zsh/vendor-completions $fpath)
autoload -U compinit && compinit -u -d "$HOME/.zcompdump"   # made by the first case, read by the rest
compadd() {{
  local -a found
  builtin compadd -O found "$@"
  (( ${{#found}} )) && print -rl -- $found >> $STRINDLE_CAPTURE
  builtin compadd "$@"
}}
capture-and-quit() {{
  [[ $_comps[strindle] == _strindle ]] || print -r -- "NOT LOADED" >> $STRINDLE_CAPTURE
  zle complete-word
  print -r -- "--- done" >> $STRINDLE_CAPTURE
  exit
}}
zle -N capture-and-quit
bindkey '^I' capture-and-quit
PS1='ready> '
"""

    def offers(self, line):
        zdotdir = pathlib.Path(tempfile.mkdtemp(dir=self.m_env["HOME"]))
        (zdotdir / ".zshrc").write_text(self.ZSHRC.format(prefix=self.m_prefix))
        capture = zdotdir / "capture"
        env = dict(self.m_env, ZDOTDIR=str(zdotdir), STRINDLE_CAPTURE=str(capture))
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(self.m_folder)
            os.execvpe("zsh", ["zsh", "-d", "-i"], env)
        try:
            self.read_until(fd, b"ready> ")
            os.write(fd, line.encode() + b"\t")
            self.read_until(fd, None)
        finally:
            os.close(fd)
            os.waitpid(pid, 0)
        lines = capture.read_text().splitlines() if capture.exists() else []
        if lines[-1:] != ["--- done"] or "NOT LOADED" in lines:
            raise AssertionError(f"zsh did not complete with strindle's completion: {lines}")
        return set(lines[:-1])

    @staticmethod
    def read_until(fd, marker):
        """Reads the terminal until marker shows, or until the shell is gone (marker None)."""
        seen = b""
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if select.select([fd], [], [], 1)[0]:
                try:
                    chunk = os.read(fd, 4096)
                except OSError:
                    chunk = b""
                if not chunk:
                    if marker is None:
                        return
                    break
                seen += chunk
                if marker is not None and marker in seen:
                    return
        raise AssertionError(f"zsh: no {marker!r} on its terminal: {seen[-300:]!r}")


SHELLS = {"bash": Bash, "zsh": Zsh, "fish": Fish}


class CompletionTest(unittest.TestCase):
    shell_name = None
    cmake = None
    build = None

    @classmethod
    def setUpClass(cls):
        cls.m_temp = tempfile.TemporaryDirectory()
        root = pathlib.Path(cls.m_temp.name)
        prefix = root / "prefix"
        subprocess.run([cls.cmake, "--install", cls.build, "--prefix", str(prefix)],
                       check=True, stdout=subprocess.DEVNULL)
        folder = root / "folder"
        folder.mkdir()
        for name in FILES:
            (folder / name).write_text("old\n")
        (root / "home").mkdir()
        cls.m_flags = help_flags(prefix / "bin" / "strindle")
        cls.m_shell = SHELLS[cls.shell_name](prefix, root / "home", folder)

    @classmethod
    def tearDownClass(cls):
        cls.m_temp.cleanup()

    def test_usage_names_the_flags(self):
        self.assertTrue({"-s", "-i", "-f", "-r", "-l", "--"} <= self.m_flags, self.m_flags)

    def test_offers(self):
        for what, line, expected in CASES:
            with self.subTest(what, line=line):
                if expected is FLAGS:
                    expected = self.m_flags
                self.assertEqual(self.m_shell.offers(line), expected)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--shell", choices=SHELLS, required=True)
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build", required=True)
    args, rest = parser.parse_known_args()
    needed = [args.shell] + (["/usr/share/bash-completion/bash_completion"] if args.shell == "bash" else [])
    for tool in needed:
        if not (shutil.which(tool) or os.path.exists(tool)):
            print(f"SKIPPED: {tool} is not installed (scripts/setup.sh installs it)")
            sys.exit(SKIPPED)
    CompletionTest.shell_name, CompletionTest.cmake, CompletionTest.build = args.shell, args.cmake, args.build
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
