#!/usr/bin/env python3
"""README.txt's example, run as it is written: Strindle.exe under Wine in an empty folder.

    readme_example.py README.txt Strindle.exe wine-run.sh

The EXAMPLE section holds four indented blocks: the input file, the command line, the output and
the run log. The input is written as shown (CR LF line ends), the command line run, and the
output and the log compared with the README byte for byte. Then the advice beside it: a run
that cannot start (here the same command line without its output name) leaves an earlier log
as it was and writes nothing. The list of the log's last lines names every one the program
writes, with the example's names, as a run without the input shows one.
"""
import pathlib
import subprocess
import sys
import tempfile
import unittest

README, STRINDLE, WINE_RUN = (None, None, None)


def example_blocks(text):
    """The indented blocks of the EXAMPLE section, each a list of lines without the indent."""
    lines = text.split("\r\n")
    start = lines.index("EXAMPLE") + 1
    blocks, block = [], None
    for line in lines[start:]:
        if line and not line.startswith(" ") and line.isupper():
            break   # the next section's heading
        if line.startswith("    "):
            if block is None:
                block = []
                blocks.append(block)
            block.append(line[4:])
        else:
            block = None
    return blocks


def crlf(lines):
    return "".join(line + "\r\n" for line in lines).encode()


def names(command):
    """The input, log and output names of a /s /i /f /r /l command line without quotes."""
    words = command.split()
    flags = {w.lower(): words[i + 1] for i, w in enumerate(words[:-1]) if w.startswith("/")}
    return words[1:], flags["/i"], flags["/l"], words[-1]


def run(folder, args):
    subprocess.run([WINE_RUN, STRINDLE] + args, cwd=folder, check=True, timeout=600,
                   stdin=subprocess.DEVNULL)


class ReadmeExample(unittest.TestCase):
    def setUp(self):
        text = pathlib.Path(README).read_bytes().decode("ascii")
        self.m_blocks = example_blocks(text)
        self.assertEqual(len(self.m_blocks), 4, "EXAMPLE: input, command line, output, log")
        self.m_input, command, self.m_output, self.m_log = self.m_blocks
        self.assertEqual(len(command), 1)
        self.assertTrue(command[0].startswith("Strindle.exe /s "), command[0])
        self.m_args, self.m_strInput, self.m_strLog, self.m_strOutput = names(command[0])
        self.m_temp = tempfile.TemporaryDirectory()
        self.m_folder = pathlib.Path(self.m_temp.name)
        (self.m_folder / self.m_strInput).write_bytes(crlf(self.m_input))

    def tearDown(self):
        self.m_temp.cleanup()

    def test_writes_the_output_and_the_log_shown(self):
        run(self.m_folder, self.m_args)
        self.assertEqual((self.m_folder / self.m_strOutput).read_bytes(), crlf(self.m_output))
        self.assertEqual((self.m_folder / self.m_strLog).read_bytes(), crlf(self.m_log))

    def test_a_run_that_cannot_start_leaves_an_earlier_log(self):
        earlier = b"[LOG]\r\nan earlier run's log\r\n"
        (self.m_folder / self.m_strLog).write_bytes(earlier)
        run(self.m_folder, self.m_args[:-1])   # no output name: the run cannot start
        self.assertEqual((self.m_folder / self.m_strLog).read_bytes(), earlier)
        self.assertEqual(sorted(p.name for p in self.m_folder.iterdir()),
                         sorted([self.m_strInput, self.m_strLog]))

    def test_an_error_line_is_shown_as_the_program_writes_it(self):
        (self.m_folder / self.m_strInput).unlink()
        run(self.m_folder, self.m_args)
        last = (self.m_folder / self.m_strLog).read_bytes().decode("ascii").split("\r\n")[-2]
        self.assertEqual(last, f"ERROR=Failed to open file [{self.m_strInput}]")
        self.assertIn(f"  {last}\r\n", pathlib.Path(README).read_bytes().decode("ascii"))

    def test_every_last_line_is_listed(self):
        text = pathlib.Path(README).read_bytes().decode("ascii")
        for what, name in (("open", self.m_strInput), ("open", self.m_strOutput), ("read", self.m_strInput),
                           ("write", self.m_strOutput)):
            self.assertIn(f"  ERROR=Failed to {what} file [{name}]\r\n", text)
        for key in ("FindString", "ReplaceString"):
            self.assertIn(f"  ERROR=Failed to convert string [{key}]\r\n", text)
        self.assertIn("  Replace count =N\r\n", text)


if __name__ == "__main__":
    README, STRINDLE, WINE_RUN = (str(pathlib.Path(a).resolve()) for a in sys.argv[1:4])
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[4:])
