"""The routes a run can take to its output, each set up in a fresh directory, and the stand-ins."""
import os
import pwd
import shutil
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
OLD_LINE = b"the old value stays until the new one is whole\n"
INPUT = b"".join(b"line %03d: find me here, and here: find me\n" % i for i in range(160))   # 6.7 KiB, two blocks
FIND, REPLACE = b"find me", b"REPLACED"
SPARE_DIR = "/var/tmp"
spare_mounted = False    # set once the check's own tmpfs covers SPARE_DIR: only then is it emptied


def write(path, data, mode=0o644):
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, mode)


class Route:
    """One way to the output: its files, how the run is made, and what it must end with."""

    def __init__(self, name, output, old, args=None, in_place=False, standin=None, user=None,
                 bind=False, inject=None, find=FIND, final_old=False):
        self.name, self.output, self.old, self.in_place = name, output, old, in_place
        self.args, self.standin, self.user, self.bind = args, standin, user, bind
        self.inject, self.find, self.final_old = inject, find, final_old

    def new_content(self):
        source = self.old if self.in_place else INPUT
        return source.replace(self.find, REPLACE)

    def setup(self, d):
        os.makedirs(d)
        write(os.path.join(d, "in.txt"), self.old if self.in_place else INPUT)
        if self.output == "link.txt":
            write(os.path.join(d, "real.txt"), self.old)
            os.symlink("real.txt", os.path.join(d, "link.txt"))
        elif self.bind:
            os.makedirs(os.path.join(d, "host"))
            write(os.path.join(d, "host", "hosts"), self.old)
            write(os.path.join(d, self.output), b"")
            subprocess.run(["mount", "--bind", os.path.join(d, "host", "hosts"), os.path.join(d, self.output)], check=True)
        elif self.old is not None and not self.in_place:
            write(os.path.join(d, self.output), self.old)
        if self.user:
            os.chmod(d, 0o755)
            user = pwd.getpwnam(self.user)
            os.chown(os.path.join(d, self.output), user.pw_uid, user.pw_gid)

    def teardown(self, d):
        if self.bind:
            subprocess.run(["umount", os.path.join(d, self.output)], check=False)
        subprocess.run(["rm", "-rf", "--one-file-system", d], check=True)
        if spare_mounted:
            for name in os.listdir(SPARE_DIR):
                path = os.path.join(SPARE_DIR, name)
                if name.startswith("strindle-backups-") and not os.path.islink(path):
                    shutil.rmtree(path)   # a run's private directory of backups, on our own tmpfs
                elif ".strindle-" in name:
                    os.unlink(path)

    def argv(self, strindle, d):
        if self.standin:
            return ["python3", "-B", "-I", os.path.join(HERE, "standin.py"), self.standin, d]
        output = "in.txt" if self.in_place else self.output
        return [strindle, "-s", "-i", "in.txt", "-f", self.find.decode(), "-r", REPLACE.decode(), output]


OLD = OLD_LINE * 120    # 5.6 KiB

ROUTES = [
    Route("new-output", "new.txt", None),
    Route("rename", "out.txt", OLD),
    Route("in-place", "in.txt", OLD + INPUT, in_place=True),
    Route("in-place-no-match", "in.txt", OLD, in_place=True, find=b"not there"),
    Route("named-temp", "out.txt", OLD, inject="no-tmpfile"),
    Route("symlinked-output", "link.txt", OLD),
    Route("write-into-beside", "out.txt", OLD, bind=True),
    Route("write-into-var-tmp", "out.txt", OLD, user="nobody"),
    Route("write-into-restored", "out.txt", OLD, bind=True, inject="fail-first-write", final_old=True),
]

# Stand-in programs that follow a protocol, good or broken, on out.txt with in.txt's new content;
# each broken one must be flagged, each good one must not.
MUTANTS = [
    (Route("rename-synced", "out.txt", OLD, standin="rename-synced"), False),
    (Route("no-sync-before-rename", "out.txt", OLD, standin="no-sync-before-rename"), True),
    (Route("no-directory-sync", "out.txt", OLD, standin="no-directory-sync"), True),
    (Route("range-synced-before-rename", "out.txt", OLD, standin="range-synced-before-rename"), True),
    (Route("backup-named-before-synced", "out.txt", OLD, standin="backup-named-before-synced"), True),
    (Route("truncated-without-backup", "out.txt", OLD, standin="truncated-without-backup"), True),
    (Route("backup-linked-by-descriptor", "out.txt", OLD, standin="backup-linked-by-descriptor"), False),
    (Route("backup-linked-through-proc", "out.txt", OLD, standin="backup-linked-through-proc"), False),
    (Route("backup-renamed-noreplace", "out.txt", OLD, standin="backup-renamed-noreplace"), False),
]
