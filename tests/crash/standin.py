"""Small stand-ins for the program: each writes in.txt's content, with "find me" replaced, to
out.txt in the directory given, by one protocol, good or broken. The crash check must flag each
broken one.

    standin.py PROTOCOL DIRECTORY
"""
import ctypes
import os
import sys

LIBC = ctypes.CDLL(None, use_errno=True)
AT_FDCWD, AT_EMPTY_PATH, AT_SYMLINK_FOLLOW, RENAME_NOREPLACE, FALLOC_FL_KEEP_SIZE = -100, 0x1000, 0x400, 1, 1
SYS_RENAMEAT2 = 316   # x86-64
SYNC_FILE_RANGE_ALL = 1 | 2 | 4   # WAIT_BEFORE | WRITE | WAIT_AFTER


def check(result):
    if result != 0:
        err = ctypes.get_errno()
        raise OSError(err, os.strerror(err))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write_all(fd, data, offset=None):
    view = memoryview(data)
    while view:
        n = os.write(fd, view) if offset is None else os.pwrite(fd, view, offset + len(data) - len(view))
        view = view[n:]


def sync_dir(d):
    fd = os.open(d, os.O_RDONLY | os.O_DIRECTORY)
    os.fsync(fd)
    os.close(fd)


def new_content(d):
    return read(os.path.join(d, "in.txt")).replace(b"find me", b"REPLACED")


def rename_over(d, sync_file=True, sync_directory=True, range_only=False):
    tmp = os.path.join(d, ".out.txt.part")
    fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
    write_all(fd, new_content(d))
    if range_only:
        # Writes the pages back and waits for them, but commits no metadata: no barrier.
        check(LIBC.sync_file_range(fd, ctypes.c_long(0), ctypes.c_long(0), SYNC_FILE_RANGE_ALL))
    elif sync_file:
        os.fsync(fd)
    os.close(fd)
    os.rename(tmp, os.path.join(d, "out.txt"))
    if sync_directory:
        sync_dir(d)


def write_into(d, out_fd, new):
    """The output overwritten from its start and cut at the end, then synced."""
    write_all(out_fd, new, offset=0)
    os.ftruncate(out_fd, len(new))
    os.fsync(out_fd)


def finish_write_into(d, backup_fd, backup, out_fd):
    write_into(d, out_fd, new_content(d))
    os.close(backup_fd)
    os.unlink(backup)
    sync_dir(d)
    os.close(out_fd)


def backup_named_before_synced(d):
    out = os.path.join(d, "out.txt")
    out_fd, backup = os.open(out, os.O_RDWR), out + ".strindle-backup"
    fd = os.open(backup, os.O_RDWR | os.O_CREAT | os.O_EXCL, 0o600)
    write_all(fd, read(out))
    os.fsync(fd)
    sync_dir(d)
    finish_write_into(d, fd, backup, out_fd)


def filled_unnamed_backup(d, out_fd):
    fd = os.open(d, os.O_RDWR | os.O_TMPFILE, 0o600)
    size = os.fstat(out_fd).st_size
    check(LIBC.fallocate(fd, FALLOC_FL_KEEP_SIZE, ctypes.c_long(0), ctypes.c_long(size)))
    return fd, size


def backup_linked_by_descriptor(d):
    out = os.path.join(d, "out.txt")
    out_fd, backup = os.open(out, os.O_RDWR), out + ".strindle-backup"
    fd, size = filled_unnamed_backup(d, out_fd)
    copied = 0
    while copied < size:
        copied += os.copy_file_range(out_fd, fd, size - copied, copied, copied)
    os.setxattr(fd, "user.strindle.backup", b"whole")
    os.fsync(fd)
    dir_fd = os.open(d, os.O_RDONLY | os.O_DIRECTORY)
    check(LIBC.linkat(fd, b"", dir_fd, os.fsencode("out.txt.strindle-backup"), AT_EMPTY_PATH))
    os.fsync(dir_fd)
    os.close(dir_fd)
    finish_write_into(d, fd, backup, out_fd)


def backup_linked_through_proc(d):
    out = os.path.join(d, "out.txt")
    out_fd, backup = os.open(out, os.O_RDWR), out + ".strindle-backup"
    fd, size = filled_unnamed_backup(d, out_fd)
    write_all(fd, read(out))
    LIBC.sync_file_range(fd, ctypes.c_long(0), ctypes.c_long(0), 2)   # starts writeback: no barrier
    os.setxattr(fd, "user.strindle.backup", b"whole")
    os.fdatasync(fd)
    os.fsync(fd)
    check(LIBC.linkat(AT_FDCWD, b"/proc/self/fd/%d" % fd, AT_FDCWD, os.fsencode(backup), AT_SYMLINK_FOLLOW))
    sync_dir(d)
    finish_write_into(d, fd, backup, out_fd)


def backup_renamed_noreplace(d):
    out = os.path.join(d, "out.txt")
    out_fd, backup, part = os.open(out, os.O_RDWR), out + ".strindle-backup", out + ".strindle-backup.part"
    fd = os.open(part, os.O_RDWR | os.O_CREAT | os.O_EXCL, 0o600)
    write_all(fd, read(out))
    os.setxattr(fd, "user.strindle.backup", b"whole")
    os.fsync(fd)
    check(LIBC.syscall(SYS_RENAMEAT2, AT_FDCWD, os.fsencode(part), AT_FDCWD, os.fsencode(backup), RENAME_NOREPLACE))
    sync_dir(d)
    finish_write_into(d, fd, backup, out_fd)


def truncated_without_backup(d):
    fd = os.open(os.path.join(d, "out.txt"), os.O_WRONLY | os.O_TRUNC)
    write_all(fd, new_content(d))
    os.fsync(fd)
    os.close(fd)


PROTOCOLS = {
    "rename-synced": rename_over,
    "no-sync-before-rename": lambda d: rename_over(d, sync_file=False),
    "no-directory-sync": lambda d: rename_over(d, sync_directory=False),
    "range-synced-before-rename": lambda d: rename_over(d, range_only=True),
    "backup-named-before-synced": backup_named_before_synced,
    "truncated-without-backup": truncated_without_backup,
    "backup-linked-by-descriptor": backup_linked_by_descriptor,
    "backup-linked-through-proc": backup_linked_through_proc,
    "backup-renamed-noreplace": backup_renamed_noreplace,
}

if __name__ == "__main__":
    PROTOCOLS[sys.argv[1]](sys.argv[2])
