"""Turns a run's system calls into logical operations on a model of the watched file systems.

The model holds directories by their path, each a map of names to inodes, and inodes with their
bytes. Calls on anything outside the watched roots (libraries, standard error, /proc) are left out;
a call this module does not know that touches a watched file stops the run with an error, so that
no change to a file goes unseen.
"""
import os
import stat

# ioctl requests that change nothing, and those that change an inode's flags only.
QUIET_IOCTLS = {"FS_IOC_GETFLAGS", "TCGETS", "FS_IOC_FSGETXATTR", "FIONREAD", "FIGETBSZ"}
FLAG_IOCTLS = {"FS_IOC_SETFLAGS", "FS_IOC_FSSETXATTR"}
FALLOC_KEEP_SIZE, FALLOC_PUNCH_HOLE = "FALLOC_FL_KEEP_SIZE", "FALLOC_FL_PUNCH_HOLE"


class UnknownCall(Exception):
    pass


class Inode:
    def __init__(self, ident, fs, kind="file", data=b"", target=None):
        self.ident, self.fs, self.kind, self.data, self.target = ident, fs, kind, bytearray(data), target


class Op:
    """One logical operation: kind is create, mkdir, tmpfile, link, rename, unlink, write, truncate,
    reserve, clone, xattr, attr, fsync, fdatasync, dirsync, nobarrier, syncfs, flush (the last close
    of a file cut to nothing) or exit."""

    def __init__(self, kind, fs, **fields):
        self.kind, self.fs = kind, fs
        self.__dict__.update(fields)
        self.index = -1
        self.call = None

    def ino_carried(self):
        """The file whose earlier data ext4's auto_da_alloc commits with this operation, if any."""
        if self.kind == "flush" or (self.kind == "rename" and self.replaced is not None):
            return self.ino
        return None

    def is_dir_op(self):
        return self.kind in ("create", "mkdir", "link", "rename", "unlink")

    def describe(self):
        if self.kind in ("create", "mkdir", "link", "unlink"):
            return "%s %s" % (self.kind, os.path.join(self.dir, self.name))
        if self.kind == "rename":
            return "rename %s -> %s" % (os.path.join(self.sdir, self.sname), os.path.join(self.ddir, self.dname))
        if self.kind == "write":
            return "write %d bytes at %d into inode %d" % (len(self.data), self.offset, self.ino)
        if self.kind == "dirsync":
            return "fsync of directory " + self.dir
        if self.kind in ("fsync", "fdatasync", "truncate", "clone", "reserve", "xattr", "attr", "tmpfile", "nobarrier",
                         "flush"):
            return "%s of inode %d" % (self.kind, self.ino)
        return self.kind


class Model:
    """The watched roots as the run found them, and the state its calls have made so far."""

    def __init__(self, roots):
        self.roots = roots            # [(path, fs name)]
        self.dirs = {}                # directory path -> {name: inode id}
        self.inodes = {}              # inode id -> Inode
        self._by_node = {}
        for root, fs in roots:
            self._scan(root, fs)

    def fs_of(self, path):
        best = None
        for root, fs in self.roots:
            if (path == root or path.startswith(root.rstrip("/") + "/")) and (best is None or len(root) > len(best[0])):
                best = (root, fs)
        return best[1] if best else None

    def new_inode(self, fs, **kw):
        ident = len(self.inodes) + 1
        self.inodes[ident] = Inode(ident, fs, **kw)
        return ident

    def _scan(self, root, fs):
        for top, subdirs, files in os.walk(root):
            entries = self.dirs.setdefault(top, {})
            for name in files + [d for d in subdirs if os.path.islink(os.path.join(top, d))]:
                entries[name] = self._inode_for(os.path.join(top, name), fs)
            for name in subdirs:
                entries[name] = ("dir", os.path.join(top, name))

    def _inode_for(self, path, fs):
        st = os.lstat(path)
        key = (st.st_dev, st.st_ino)
        if key not in self._by_node:
            if stat.S_ISLNK(st.st_mode):
                self._by_node[key] = self.new_inode(fs, kind="symlink", target=os.readlink(path))
            else:
                with open(path, "rb") as f:
                    self._by_node[key] = self.new_inode(fs, data=f.read())
        return self._by_node[key]

    def lookup(self, path, follow=False):
        """The inode id, ('dir', path) or None a path leads to in the current state."""
        if path in self.dirs:
            return ("dir", path)
        entry = self.dirs.get(os.path.dirname(path), {}).get(os.path.basename(path))
        if follow and isinstance(entry, int) and self.inodes[entry].kind == "symlink":
            return self.lookup(os.path.normpath(os.path.join(os.path.dirname(path), self.inodes[entry].target)))
        return entry
