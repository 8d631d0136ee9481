"""Reads a trace into logical operations, applying each to the model as the run made it."""
import os
import re

import ops as m
from strace_log import LOOKING, fd_number, fd_path, flags_arg, int_arg, name_arg, read_calls, string_arg


# Calls whose quoted arguments are bytes, never names.
NOT_NAMES = {"getrandom", "prctl", "sethostname", "setdomainname", "keyctl", "add_key"}


def is_name(token):
    name = name_arg(token)
    return bool(name) and name.isprintable()


class Description:
    """An open file description: what it refers to and where it stands."""

    def __init__(self, target, flags):
        self.target, self.offset, self.flags = target, 0, flags


class Recorder:
    def __init__(self, model):
        self.model = model
        self.fds = {}          # descriptor -> Description (only those on watched files and directories)
        self.cwd = None
        self.ops = []
        self.counts = {}       # call name -> how many the run had made so far (strace's inject counts)
        self.calls = []        # every call, in order
        self.cut = set()       # inodes cut from some size to nothing since they were opened

    # -- names ---------------------------------------------------------------------------------
    def base_dir(self, token):
        fd = fd_number(token)
        if fd == "AT_FDCWD":
            return fd_path(token) or self.cwd
        desc = self.fds.get(fd)
        if desc is not None and isinstance(desc.target, tuple):
            return desc.target[1]
        return fd_path(token)

    def full(self, dir_token, name):
        if name.startswith("/"):
            return os.path.normpath(name)
        base = self.base_dir(dir_token) if dir_token is not None else self.cwd
        return os.path.normpath(os.path.join(base or "/", name))

    def watched(self, path):
        return path is not None and self.model.fs_of(path) is not None

    def fd_target(self, token):
        """What a descriptor argument refers to in the model, or None where it is not watched."""
        fd = fd_number(token)
        desc = self.fds.get(fd)
        if desc is None and self.watched(fd_path(token)) and fd not in (0, 1, 2):
            raise m.UnknownCall("descriptor %s on a watched file was never seen opened" % token[:80])
        return desc

    def emit(self, call, kind, fs, **fields):
        op = m.Op(kind, fs, **fields)
        op.index, op.call = len(self.ops), call
        self.ops.append(op)
        return op

    # -- the dispatch --------------------------------------------------------------------------
    def feed(self, call):
        self.counts[call.name] = self.counts.get(call.name, 0) + 1
        call.ordinal = self.counts[call.name]
        call.position = len(self.calls)
        self.calls.append(call)
        if self.cwd is None:
            self.cwd = next((fd_path(a) for a in call.args if a.startswith("AT_FDCWD<")), None)
        handler = getattr(self, "on_" + call.name, None)
        if call.name == "exit_group":
            return self.emit(call, "exit", None)
        if not call.ok() or call.ret is None:
            return None
        if handler is not None:
            return handler(call)
        if call.name not in LOOKING and self.touches_watched(call):
            raise m.UnknownCall("a call the model does not know touches a watched file: %r" % call)
        return None

    def touches_watched(self, call):
        for a in call.args:
            if "<" in a and self.watched(fd_path(a)):
                return True
            if a.startswith('"') and call.name not in NOT_NAMES and is_name(a) and self.watched(self.full(None, name_arg(a))):
                return True
        return False

    # -- descriptors ---------------------------------------------------------------------------
    def on_close(self, call):
        desc = self.fds.pop(fd_number(call.args[0]), None)
        # ext4 allocates a file cut to nothing as its last descriptor closes (auto_da_alloc).
        if desc is not None and desc.target in self.cut and all(d is not desc for d in self.fds.values()):
            self.cut.discard(desc.target)
            self.emit(call, "flush", self.model.inodes[desc.target].fs, ino=desc.target)

    def dup_to(self, call, new):
        desc = self.fds.get(fd_number(call.args[0]))
        self.fds.pop(new, None)
        if desc is not None:
            self.fds[new] = desc

    def on_dup(self, call):
        self.dup_to(call, call.ret)

    on_dup2 = on_dup3 = on_dup

    def on_fcntl(self, call):
        if call.args[1].startswith("F_DUPFD"):
            self.dup_to(call, call.ret)

    def on_lseek(self, call):
        desc = self.fd_target(call.args[0])
        if desc is not None:
            desc.offset = call.ret

    def on_read(self, call):
        desc = self.fd_target(call.args[0])
        if desc is not None:
            desc.offset += call.ret

    on_readv = on_read

    def on_pread64(self, call):
        self.fd_target(call.args[0])

    on_preadv = on_preadv2 = on_pread64

    def on_mmap(self, call):
        if len(call.args) > 4 and "MAP_SHARED" in call.args[3] and "PROT_WRITE" in call.args[2]:
            if self.fd_target(call.args[4]) is not None:
                raise m.UnknownCall("a writable shared mapping of a watched file: %r" % call)

    # -- opening -------------------------------------------------------------------------------
    def on_openat(self, call):
        self.open_path(call, self.full(call.args[0], name_arg(call.args[1])), flags_arg(call.args[2]))

    def on_open(self, call):
        self.open_path(call, self.full(None, name_arg(call.args[0])), flags_arg(call.args[1]))

    def on_creat(self, call):
        self.open_path(call, self.full(None, name_arg(call.args[0])), {"O_CREAT", "O_WRONLY", "O_TRUNC"})

    def on_openat2(self, call):
        raise m.UnknownCall("openat2 is not modelled: %r" % call) if self.touches_watched(call) else None

    def open_path(self, call, path, flags):
        self.fds.pop(call.ret, None)
        if not self.watched(path):
            return
        model, fs = self.model, self.model.fs_of(path)
        if "O_TMPFILE" in flags:
            ino = model.new_inode(fs)
            self.emit(call, "tmpfile", fs, ino=ino, dir=path)
            self.fds[call.ret] = Description(ino, flags)
            return
        target = model.lookup(path, follow="O_NOFOLLOW" not in flags and "O_PATH" not in flags)
        if target is None:
            if "O_CREAT" not in flags:
                raise m.UnknownCall("%s opened but the model has no such name" % path)
            target = model.new_inode(fs)
            model.dirs[os.path.dirname(path)][os.path.basename(path)] = target
            self.emit(call, "create", fs, dir=os.path.dirname(path), name=os.path.basename(path), ino=target)
        elif "O_TRUNC" in flags and not flags & {"O_RDONLY", "O_PATH"} and isinstance(target, int):
            self.truncate(call, target, 0)
        self.fds[call.ret] = Description(target, flags)

    def file_of(self, token):
        desc = self.fd_target(token)
        if desc is None:
            return None, None
        if not isinstance(desc.target, int):
            raise m.UnknownCall("a file call on directory %s" % desc.target[1])
        return desc, self.model.inodes[desc.target]

    # -- content -------------------------------------------------------------------------------
    def write_at(self, call, inode, offset, data):
        end = offset + len(data)
        if len(inode.data) < offset:
            inode.data.extend(bytes(offset - len(inode.data)))
        inode.data[offset:end] = data
        self.emit(call, "write", inode.fs, ino=inode.ident, offset=offset, data=bytes(data))

    def truncate(self, call, ino, size):
        inode = self.model.inodes[ino]
        if size == 0 and inode.data:
            self.cut.add(ino)
        del inode.data[size:]
        inode.data.extend(bytes(size - len(inode.data)))
        self.emit(call, "truncate", inode.fs, ino=ino, size=size)

    def on_write(self, call):
        desc, inode = self.file_of(call.args[0])
        if inode is None:
            return
        data = string_arg(call.args[1])[:call.ret]
        if "O_APPEND" in desc.flags:
            desc.offset = len(inode.data)
        self.write_at(call, inode, desc.offset, data)
        desc.offset += len(data)

    def on_pwrite64(self, call):
        desc, inode = self.file_of(call.args[0])
        if inode is not None:
            self.write_at(call, inode, int_arg(call.args[3]), string_arg(call.args[1])[:call.ret])

    def iov_bytes(self, token):
        return b"".join(string_arg(s) for s in re.findall(r'iov_base=("(?:\\x[0-9a-f]{2})*"(?:\.\.\.)?)', token))

    def on_writev(self, call):
        desc, inode = self.file_of(call.args[0])
        if inode is None:
            return
        if "O_APPEND" in desc.flags:
            desc.offset = len(inode.data)
        data = self.iov_bytes(call.args[1])[:call.ret]
        self.write_at(call, inode, desc.offset, data)
        desc.offset += len(data)

    def on_pwritev(self, call):
        desc, inode = self.file_of(call.args[0])
        if inode is not None:
            self.write_at(call, inode, int_arg(call.args[3]), self.iov_bytes(call.args[1])[:call.ret])

    on_pwritev2 = on_pwritev

    def on_ftruncate(self, call):
        desc, inode = self.file_of(call.args[0])
        if inode is not None:
            self.truncate(call, inode.ident, int_arg(call.args[1]))

    def on_truncate(self, call):
        path = self.full(None, name_arg(call.args[0]))
        if self.watched(path):
            self.truncate(call, self.model.lookup(path, follow=True), int_arg(call.args[1]))

    def on_fallocate(self, call):
        desc, inode = self.file_of(call.args[0])
        if inode is None:
            return
        mode, offset, length = flags_arg(call.args[1]), int_arg(call.args[2]), int_arg(call.args[3])
        if m.FALLOC_PUNCH_HOLE in mode:
            return self.write_at(call, inode, offset, bytes(min(length, max(0, len(inode.data) - offset))))
        if mode - {m.FALLOC_KEEP_SIZE, "0"}:
            raise m.UnknownCall("fallocate mode not modelled: %r" % call)
        grows = m.FALLOC_KEEP_SIZE not in mode and offset + length > len(inode.data)
        if grows:
            inode.data.extend(bytes(offset + length - len(inode.data)))
        self.emit(call, "reserve", inode.fs, ino=inode.ident, size=len(inode.data) if grows else None)

    # -- copies: the trace shows ranges only, so the source's bytes are taken from the model ----
    def on_ioctl(self, call):
        request = call.args[1]
        if "FICLONE" in request and "RANGE" not in request:
            desc, inode = self.file_of(call.args[0])
            src = self.fds.get(int_arg(call.args[2]))
            if inode is None and src is None:
                return
            if inode is None or src is None:
                raise m.UnknownCall("a clone between a watched and an unwatched file: %r" % call)
            data = bytes(self.model.inodes[src.target].data)
            inode.data[:] = data
            return self.emit(call, "clone", inode.fs, ino=inode.ident, src=src.target, data=data)
        desc = self.fd_target(call.args[0])
        if desc is None or request in m.QUIET_IOCTLS:
            return
        if request in m.FLAG_IOCTLS and isinstance(desc.target, int):
            return self.emit(call, "attr", self.model.inodes[desc.target].fs, ino=desc.target, what=request)
        raise m.UnknownCall("an ioctl the model does not know on a watched file: %r" % call)

    def copy_range(self, call, src_token, src_off_token, dst_token, dst_off_token):
        src, src_inode = self.file_of(src_token)
        dst, dst_inode = self.file_of(dst_token)
        if dst_inode is None:
            return
        if src_inode is None:
            raise m.UnknownCall("a copy from an unwatched file into a watched one: %r" % call)
        src_off = src.offset if src_off_token.strip() == "NULL" else int_arg(src_off_token)
        dst_off = dst.offset if dst_off_token is None or dst_off_token.strip() == "NULL" else int_arg(dst_off_token)
        data = bytes(src_inode.data[src_off:src_off + call.ret])
        if src_off_token.strip() == "NULL":
            src.offset += call.ret
        if dst_off_token is None or dst_off_token.strip() == "NULL":
            dst.offset += call.ret
        self.write_at(call, dst_inode, dst_off, data)

    def on_copy_file_range(self, call):
        # strace shows the offsets a call was given: [N], or NULL for the descriptor's own.
        self.copy_range(call, call.args[0], call.args[1], call.args[2], call.args[3])

    def on_sendfile(self, call):
        # Shown as [N] => [M] after the call: N is where it started.
        self.copy_range(call, call.args[1], call.args[2].split("=>")[0], call.args[0], None)

    def on_splice(self, call):
        if self.touches_watched(call):
            raise m.UnknownCall("splice is not modelled: %r" % call)

    on_tee = on_splice

    # -- names ---------------------------------------------------------------------------------
    def on_linkat(self, call):
        flags = flags_arg(call.args[4])
        old = name_arg(call.args[1])
        new = self.full(call.args[2], name_arg(call.args[3]))
        proc = re.fullmatch(r"/proc/(?:self|\d+)/fd/(\d+)", old or "")
        if "AT_EMPTY_PATH" in flags and old == "":
            desc = self.fds.get(fd_number(call.args[0]))
            ino = desc.target if desc else None
        elif proc:
            desc = self.fds.get(int(proc.group(1)))
            ino = desc.target if desc else None
        else:
            ino = self.model.lookup(self.full(call.args[0], old), follow="AT_SYMLINK_FOLLOW" in flags)
        self.link(call, ino, new)

    def on_link(self, call):
        self.link(call, self.model.lookup(self.full(None, name_arg(call.args[0]))), self.full(None, name_arg(call.args[1])))

    def link(self, call, ino, new):
        if not self.watched(new):
            return
        if not isinstance(ino, int):
            raise m.UnknownCall("a link to a file the model does not hold: %r" % call)
        self.model.dirs[os.path.dirname(new)][os.path.basename(new)] = ino
        self.emit(call, "link", self.model.fs_of(new), dir=os.path.dirname(new), name=os.path.basename(new), ino=ino)

    def on_renameat2(self, call):
        flags = flags_arg(call.args[4]) if len(call.args) > 4 else {"0"}
        if flags - {"0", "RENAME_NOREPLACE"}:
            raise m.UnknownCall("rename flags not modelled: %r" % call)
        self.rename(call, self.full(call.args[0], name_arg(call.args[1])), self.full(call.args[2], name_arg(call.args[3])))

    on_renameat = on_renameat2

    def on_rename(self, call):
        self.rename(call, self.full(None, name_arg(call.args[0])), self.full(None, name_arg(call.args[1])))

    def rename(self, call, old, new):
        if not self.watched(old) and not self.watched(new):
            return
        if self.model.fs_of(old) != self.model.fs_of(new):
            raise m.UnknownCall("a rename across file systems succeeded: %r" % call)
        src = self.model.dirs[os.path.dirname(old)]
        ino = src.pop(os.path.basename(old))
        replaced = self.model.dirs[os.path.dirname(new)].get(os.path.basename(new))
        self.model.dirs[os.path.dirname(new)][os.path.basename(new)] = ino
        self.emit(call, "rename", self.model.fs_of(new), sdir=os.path.dirname(old), sname=os.path.basename(old),
                  ddir=os.path.dirname(new), dname=os.path.basename(new), ino=ino, replaced=replaced)

    def on_mkdirat(self, call):
        self.mkdir(call, self.full(call.args[0], name_arg(call.args[1])))

    def on_mkdir(self, call):
        self.mkdir(call, self.full(None, name_arg(call.args[0])))

    def mkdir(self, call, path):
        if self.watched(path):
            self.model.dirs[path] = {}
            self.model.dirs[os.path.dirname(path)][os.path.basename(path)] = ("dir", path)
            self.emit(call, "mkdir", self.model.fs_of(path), dir=os.path.dirname(path), name=os.path.basename(path))

    def on_unlinkat(self, call):
        if "AT_REMOVEDIR" in call.args[2] and self.touches_watched(call):
            raise m.UnknownCall("rmdir is not modelled: %r" % call)
        self.unlink(call, self.full(call.args[0], name_arg(call.args[1])))

    def on_unlink(self, call):
        self.unlink(call, self.full(None, name_arg(call.args[0])))

    def unlink(self, call, path):
        if self.watched(path):
            ino = self.model.dirs[os.path.dirname(path)].pop(os.path.basename(path))
            self.emit(call, "unlink", self.model.fs_of(path), dir=os.path.dirname(path), name=os.path.basename(path), ino=ino)

    # -- syncs -----------------------------------------------------------------------------------
    def on_fsync(self, call, kind="fsync"):
        desc = self.fd_target(call.args[0])
        if desc is None:
            return
        if isinstance(desc.target, tuple):
            return self.emit(call, "dirsync", self.model.fs_of(desc.target[1]), dir=desc.target[1])
        self.emit(call, kind, self.model.inodes[desc.target].fs, ino=desc.target)

    def on_fdatasync(self, call):
        self.on_fsync(call, "fdatasync")

    def on_sync_file_range(self, call):
        desc, inode = self.file_of(call.args[0])
        if inode is not None:
            self.emit(call, "nobarrier", inode.fs, ino=inode.ident)

    def on_syncfs(self, call):
        desc = self.fd_target(call.args[0])
        if desc is not None:
            target = desc.target
            fs = self.model.fs_of(target[1]) if isinstance(target, tuple) else self.model.inodes[target].fs
            self.emit(call, "syncfs", fs)

    def on_sync(self, call):
        for fs in sorted({fs for _, fs in self.model.roots}):
            self.emit(call, "syncfs", fs)

    # -- what an inode has besides its content ---------------------------------------------------
    def inode_attr(self, call, what):
        desc = self.fd_target(call.args[0])
        if desc is not None and isinstance(desc.target, int):
            self.emit(call, what, self.model.inodes[desc.target].fs, ino=desc.target, what=call.name)

    def path_attr(self, call, dir_token, name_token, what):
        if name_token.strip() == "NULL":
            return self.inode_attr(call, what)
        path = self.full(dir_token, name_arg(name_token))
        target = self.model.lookup(path) if self.watched(path) else None
        if isinstance(target, int):
            self.emit(call, what, self.model.inodes[target].fs, ino=target, what=call.name)

    def on_fsetxattr(self, call):
        self.inode_attr(call, "xattr")

    on_fremovexattr = on_fsetxattr

    def on_setxattr(self, call):
        self.path_attr(call, None, call.args[0], "xattr")

    on_lsetxattr = on_removexattr = on_lremovexattr = on_setxattr

    def on_fchmod(self, call):
        self.inode_attr(call, "attr")

    on_fchown = on_fchmod

    def on_chmod(self, call):
        self.path_attr(call, None, call.args[0], "attr")

    on_chown = on_lchown = on_chmod

    def on_fchmodat(self, call):
        self.path_attr(call, call.args[0], call.args[1], "attr")

    on_fchownat = on_utimensat = on_fchmodat


def record_ops(trace_path, model):
    """The logical operations of a trace and every call in it; the model is left in the state the
    run ended in."""
    rec = Recorder(model)
    for call in read_calls(trace_path):
        rec.feed(call)
    return rec.ops, rec.calls
