#!/usr/bin/env python3
"""The recorder's table: strace lines, as strace -yy -xx writes them, and the operations they must
become, or the error that must stop the check. Needs no root and no mount."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ops  # noqa: E402
from record import Recorder  # noqa: E402
from strace_log import parse_line  # noqa: E402


def h(text):
    return "".join("\\x%02x" % b for b in os.fsencode(text))


class Lines:
    """Writes strace lines about files in directory d."""

    def __init__(self, d):
        self.d = d

    def fd(self, n, name=None, deleted=False):
        path = self.d if name is None else os.path.join(self.d, name)
        return "%d<%s>%s" % (n, h(path), "(deleted)" if deleted else "")

    def s(self, text):
        return '"%s"' % h(text)


# (name, lines made from Lines L, the operation kinds they must become, or UnknownCall)
CASES = [
    ("unnamed file linked through /proc", lambda L: [
        'openat(%s, "\\x2e", O_RDWR|O_CLOEXEC|O_TMPFILE, 0600) = %s' % (L.fd(3), L.fd(4, "#12", True)),
        'write(%s, %s, 3) = 3' % (L.fd(4, "#12", True), L.s("new")),
        'fsync(%s) = 0' % L.fd(4, "#12", True),
        'linkat(AT_FDCWD<%s>, %s, %s, %s, AT_SYMLINK_FOLLOW) = 0' % (h(L.d), L.s("/proc/self/fd/4"), L.fd(3), L.s("b")),
    ], ["tmpfile", "write", "fsync", "link"]),
    ("unnamed file linked by its descriptor, space reserved, marked", lambda L: [
        'openat(%s, "\\x2e", O_RDWR|O_TMPFILE, 0600) = %s' % (L.fd(3), L.fd(4, "#12", True)),
        'fallocate(%s, FALLOC_FL_KEEP_SIZE, 0, 4096) = 0' % L.fd(4, "#12", True),
        'fsetxattr(%s, %s, %s, 5, 0) = 0' % (L.fd(4, "#12", True), L.s("user.x"), L.s("whole")),
        'sync_file_range(%s, 0, 0, SYNC_FILE_RANGE_WRITE) = 0' % L.fd(4, "#12", True),
        'fdatasync(%s) = 0' % L.fd(4, "#12", True),
        'linkat(%s, "", %s, %s, AT_EMPTY_PATH) = 0' % (L.fd(4, "#12", True), L.fd(3), L.s("b")),
    ], ["tmpfile", "reserve", "xattr", "nobarrier", "fdatasync", "link"]),
    ("a write-back waited on is still no barrier", lambda L: [
        'openat(%s, %s, O_RDWR) = %s' % (L.fd(3), L.s("a"), L.fd(5, "a")),
        'write(%s, %s, 3) = 3' % (L.fd(5, "a"), L.s("new")),
        'sync_file_range(%s, 0, 3, SYNC_FILE_RANGE_WAIT_BEFORE|SYNC_FILE_RANGE_WRITE|SYNC_FILE_RANGE_WAIT_AFTER) = 0'
        % L.fd(5, "a"),
        'fsync(%s) = 0' % L.fd(5, "a"),
    ], ["write", "nobarrier", "fsync"]),
    ("copies and offsets", lambda L: [
        'openat(%s, %s, O_RDWR) = %s' % (L.fd(3), L.s("a"), L.fd(5, "a")),
        'openat(%s, %s, O_RDWR|O_CREAT|O_EXCL, 0600) = %s' % (L.fd(3), L.s("c"), L.fd(6, "c")),
        'copy_file_range(%s, [1], %s, [0], 2, 0) = 2' % (L.fd(5, "a"), L.fd(6, "c")),
        'read(%s, %s, 64) = 1' % (L.fd(5, "a"), L.s("o")),
        'write(%s, %s, 1) = 1' % (L.fd(5, "a"), L.s("X")),
        'lseek(%s, 0, SEEK_SET) = 0' % L.fd(6, "c"),
        'pwrite64(%s, %s, 1, 5) = 1' % (L.fd(6, "c"), L.s("Y")),
        'ftruncate(%s, 1) = 0' % L.fd(5, "a"),
        'renameat2(%s, %s, %s, %s, RENAME_NOREPLACE) = 0' % (L.fd(3), L.s("c"), L.fd(3), L.s("d")),
        'unlinkat(%s, %s, 0) = 0' % (L.fd(3), L.s("a")),
    ], ["create", "write", "write", "write", "truncate", "rename", "unlink"]),
    ("a file cut to nothing is flushed as its last descriptor closes", lambda L: [
        'openat(%s, %s, O_RDWR) = %s' % (L.fd(3), L.s("a"), L.fd(5, "a")),
        'dup(%s) = %s' % (L.fd(5, "a"), L.fd(6, "a")),
        'ftruncate(%s, 0) = 0' % L.fd(5, "a"),
        'close(%s) = 0' % L.fd(5, "a"),
        'write(%s, %s, 3) = 3' % (L.fd(6, "a"), L.s("new")),
        'close(%s) = 0' % L.fd(6, "a"),
    ], ["truncate", "write", "flush"]),
    ("failed calls and calls on other files change nothing", lambda L: [
        'openat(%s, %s, O_RDWR|O_CREAT|O_EXCL, 0600) = -1 EEXIST (File exists)' % (L.fd(3), L.s("a")),
        'write(2<%s>, %s, 2) = 2' % (h("/dev/pts/0"), L.s("hi")),
        'renameat(%s, %s, %s, %s) = -1 EBUSY (Device or resource busy)' % (L.fd(3), L.s("a"), L.fd(3), L.s("b")),
    ], []),
    ("a node made in a watched directory", lambda L: [
        'mknodat(%s, %s, S_IFIFO|0600) = 0' % (L.fd(3), L.s("p")),
    ], ops.UnknownCall),
    ("a splice into a watched file", lambda L: [
        'openat(%s, %s, O_RDWR) = %s' % (L.fd(3), L.s("a"), L.fd(5, "a")),
        'splice(7<pipe:[1]>, NULL, %s, NULL, 4, 0) = 4' % L.fd(5, "a"),
    ], ops.UnknownCall),
    ("an ioctl the model does not know", lambda L: [
        'openat(%s, %s, O_RDWR) = %s' % (L.fd(3), L.s("a"), L.fd(5, "a")),
        'ioctl(%s, FS_IOC_SETVERSION, 0x7ffc) = 0' % L.fd(5, "a"),
    ], ops.UnknownCall),
    ("names swapped by a rename", lambda L: [
        'renameat2(%s, %s, %s, %s, RENAME_EXCHANGE) = 0' % (L.fd(3), L.s("a"), L.fd(3), L.s("b")),
    ], ops.UnknownCall),
    ("a writable shared mapping", lambda L: [
        'openat(%s, %s, O_RDWR) = %s' % (L.fd(3), L.s("a"), L.fd(5, "a")),
        'mmap(NULL, 4096, PROT_READ|PROT_WRITE, MAP_SHARED, %s, 0) = 0x7f00' % L.fd(5, "a"),
    ], ops.UnknownCall),
]


class RecorderTable(unittest.TestCase):
    def feed(self, make):
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "a"), "wb") as f:
                f.write(b"old")
            model = ops.Model([(d, "main")])
            rec = Recorder(model)
            rec.fds[3] = __import__("record").Description(("dir", d), {"O_PATH"})
            for line in make(Lines(d)):
                rec.feed(parse_line("100 " + line))
            return rec.ops, model, d

    def test_table(self):
        for name, make, want in CASES:
            with self.subTest(name):
                if want is ops.UnknownCall:
                    self.assertRaises(ops.UnknownCall, self.feed, make)
                else:
                    self.assertEqual([op.kind for op in self.feed(make)[0]], want)

    def test_copies_carry_the_source_bytes(self):
        recorded, model, d = self.feed(next(make for name, make, _ in CASES if name == "copies and offsets"))
        copy = recorded[1]
        self.assertEqual((copy.offset, copy.data), (0, b"ld"))
        self.assertEqual((recorded[2].offset, recorded[2].data), (1, b"X"))   # after the read of one byte
        self.assertEqual(bytes(model.inodes[model.lookup(os.path.join(d, "d"))].data), b"ld\0\0\0Y")


if __name__ == "__main__":
    unittest.main()
