#!/usr/bin/env python3
"""scripts/test.sh, run over stand-in phases in a temporary copy of its folder: every phase runs
whatever failed before it, a phase whose prerequisite failed is skipped and never started, the
failures are listed at the end, the last line counts what happened, and the status says whether
everything passed."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "test.sh")


def run(setup_status, phases):
    """Runs test.sh over phases, a list of (name, exit status, needs); returns (status, output
    lines, names of the phases that started)."""
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "scripts", "phases"))
        shutil.copy(SCRIPT, os.path.join(root, "scripts", "test.sh"))
        started = os.path.join(root, "started")
        with open(os.path.join(root, "scripts", "setup.sh"), "w") as f:
            f.write(f"exit {setup_status}\n")
        for name, status, needs in phases:
            with open(os.path.join(root, "scripts", "phases", name + ".sh"), "w") as f:
                f.write("#!/usr/bin/env bash\n# A stand-in phase.\n")
                if needs:
                    f.write(f"# needs: {needs}\n")
                f.write(f"echo {name} >> {started}\nexit {status}\n")
        p = subprocess.run(["bash", os.path.join(root, "scripts", "test.sh")], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True, timeout=60)
        ran = []
        if os.path.exists(started):
            with open(started) as f:
                ran = f.read().split()
        return p.returncode, p.stdout.splitlines(), ran


class TestDriver(unittest.TestCase):
    def test_cases(self):
        cases = [
            # (what, setup status, phases, status is zero, last line, phases that start, report lines)
            ("every phase passes", 0,
             [("10-a", 0, ""), ("20-b", 0, "10-a"), ("30-c", 0, "10-a 20-b")],
             True, "phases: 3 passed, 0 failed", ["10-a", "20-b", "30-c"], []),
            ("a failure does not stop the phases after it", 0,
             [("10-a", 3, ""), ("20-b", 0, ""), ("30-c", 1, "")],
             False, "phases: 1 passed, 2 failed", ["10-a", "20-b", "30-c"],
             ["failed:  10-a (status 3", "failed:  30-c (status 1"]),
            ("a phase whose prerequisite failed is skipped, and so is one that needs it", 0,
             [("10-a", 0, ""), ("20-b", 2, ""), ("25-gui", 0, "20-b"), ("27-d", 0, "10-a 25-gui"),
              ("30-e", 0, "10-a")],
             False, "phases: 2 passed, 1 failed, 2 skipped", ["10-a", "20-b", "30-e"],
             ["failed:  20-b (status 2", "skipped: 25-gui (needs 20-b)", "skipped: 27-d (needs 25-gui)"]),
            ("a failed setup skips every phase", 1,
             [("10-a", 0, ""), ("20-b", 0, "")],
             False, "phases: 0 passed, 1 failed, 2 skipped", [],
             ["failed:  setup", "skipped: 10-a (needs setup)", "skipped: 20-b (needs setup)"]),
        ]
        for what, setup, phases, ok, last, started, report in cases:
            with self.subTest(what):
                status, lines, ran = run(setup, phases)
                self.assertEqual(status == 0, ok, lines)
                self.assertEqual(lines[-1], last, lines)
                self.assertEqual(ran, started, lines)
                for want in report:
                    self.assertTrue(any(line.startswith(want) for line in lines), (want, lines))


if __name__ == "__main__":
    unittest.main()
