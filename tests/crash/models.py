"""The states a power cut may leave, under two persistence models.

weak: on any file system. Between barriers, any prefix of the file system's own directory
  operations (create, link, rename, unlink, in the order issued) and any subset of the data
  operations (writes cut at 4 KiB block boundaries, truncates, space reservations, clones) of each
  inode. fsync and fdatasync of a file make its earlier data operations durable, fsync of a
  directory the earlier directory operations on it, syncfs everything; sync_file_range is no
  barrier. Two file systems share no order: each gets its own prefix and subsets.

ext4-ordered: ext4 with data=ordered, delayed allocation and auto_da_alloc (the defaults). All
  metadata operations of the file system (directory operations, truncates, size-changing
  reservations, attributes) are journaled in issue order: any prefix of them, and every fsync,
  fdatasync or directory fsync commits all that came before it. Data written within a file's size
  reaches the disk in any subset of blocks; data that extends the file reaches it in file order (a
  prefix of those blocks). A rename over an existing file carries the renamed file's earlier data
  with it, and so does the last close of a file cut to nothing (auto_da_alloc): from the journal's
  point where either stands.
"""
import itertools

BLOCK = 4096
PER_INODE_CAP = 64      # subsets of one inode's pending pieces explored at one crash point
PER_POINT_CAP = 2048    # states per crash point (every dir prefix x every combination of inode variants)
DATA_KINDS = ("write", "truncate", "reserve", "clone")
META_KINDS = ("create", "mkdir", "link", "rename", "unlink", "truncate", "reserve", "xattr", "attr", "tmpfile", "flush")
BARRIERS = ("fsync", "fdatasync", "dirsync", "syncfs")


class Piece:
    """A unit of data that reaches the disk whole: a block of a write, or a whole other data op."""

    def __init__(self, op, offset=0, data=b"", appends=False):
        self.op, self.offset, self.data, self.appends = op, offset, data, appends


def pieces_of(op, size_before):
    if op.kind != "write":
        return [Piece(op)]
    out, pos, end = [], op.offset, op.offset + len(op.data)
    while pos < end:
        cut = min(end, (pos // BLOCK + 1) * BLOCK)
        out.append(Piece(op, pos, op.data[pos - op.offset:cut - op.offset], appends=cut > size_before))
        pos = cut
    return out


def apply_piece(data, piece):
    op = piece.op
    if op.kind == "write":
        if len(data) < piece.offset:
            data.extend(bytes(piece.offset - len(data)))
        data[piece.offset:piece.offset + len(piece.data)] = piece.data
    elif op.kind == "truncate":
        del data[op.size:]
        data.extend(bytes(op.size - len(data)))
    elif op.kind == "reserve" and op.size is not None and op.size > len(data):
        data.extend(bytes(op.size - len(data)))
    elif op.kind == "clone":
        data[:] = op.data


def subsets(n, rng, cap=PER_INODE_CAP, prefixes_only=False):
    """Masks over n pieces: all of them where few, else the systematic ones and a seeded sample."""
    if prefixes_only:
        return [tuple(i < p for i in range(n)) for p in range(n + 1)]
    if 2 ** n <= cap:
        return list(itertools.product((False, True), repeat=n))
    masks = {tuple([False] * n), tuple([True] * n)}
    for i in range(n):
        masks.add(tuple(j == i for j in range(n)))
        masks.add(tuple(j != i for j in range(n)))
        masks.add(tuple(j < i for j in range(n)))
        masks.add(tuple(j >= i for j in range(n)))
    while len(masks) < cap:
        masks.add(tuple(rng.random() < 0.5 for _ in range(n)))
    return sorted(masks)


def combine(choices, rng, cap):
    """Products of the per-item choices, capped: every choice of one item with the others at their
    first and last choice, then a seeded sample."""
    total = 1
    for c in choices:
        total *= len(c)
    if total <= cap:
        return list(itertools.product(*choices))
    picks = {tuple(c[0] for c in choices), tuple(c[-1] for c in choices)}
    for i, c in enumerate(choices):
        for v in range(len(c)):
            for base in (0, -1):
                picks.add(tuple(c[v] if j == i else choices[j][base] for j in range(len(choices))))
    while len(picks) < cap:
        picks.add(tuple(rng.choice(c) for c in choices))
    return sorted(picks, key=repr)


class Timeline:
    """A run's operations with each write cut into pieces, ready to list crash states."""

    def __init__(self, initial, ops, fs_types):
        self.initial, self.ops, self.fs_types = initial, ops, fs_types
        sizes = {ino: len(node.data) for ino, node in initial.inodes.items()}
        self.pieces = {}
        for op in ops:
            if op.kind in DATA_KINDS:
                self.pieces[op.index] = pieces_of(op, sizes.get(op.ino, 0))
                scratch = bytearray(sizes.get(op.ino, 0))
                for p in self.pieces[op.index]:
                    apply_piece(scratch, p)
                sizes[op.ino] = len(scratch)

    def options(self, k, model, fs, rng):
        issued = [op for op in self.ops[:k] if op.fs == fs]
        if model == "ext4-ordered" and self.fs_types.get(fs) == "ext4":
            return self.ext4_options(issued, rng)
        return self.weak_options(issued, rng)

    def durable_before(self, issued, ino):
        """Index of the last barrier that covers ino's data, -1 where none."""
        last = -1
        for op in issued:
            if op.kind == "syncfs" or (op.kind in ("fsync", "fdatasync") and op.ino == ino):
                last = op.index
        return last

    def inode_pieces(self, issued):
        by_inode = {}
        for op in issued:
            if op.kind in DATA_KINDS:
                for n, piece in enumerate(self.pieces[op.index]):
                    by_inode.setdefault(op.ino, []).append(((op.index, n), piece))
        return by_inode

    def weak_options(self, issued, rng):
        dir_ops = [op for op in issued if op.is_dir_op()]
        low = 0
        for op in issued:
            if op.kind == "syncfs":
                low = sum(1 for d in dir_ops if d.index < op.index)
            elif op.kind == "dirsync":
                touching = [i for i, d in enumerate(dir_ops) if d.index < op.index and op.dir in dirs_of(d)]
                low = max([low] + [i + 1 for i in touching])
        fixed, choices = set(), []
        for ino, pieces in sorted(self.inode_pieces(issued).items()):
            barrier = self.durable_before(issued, ino)
            fixed.update(key for key, p in pieces if p.op.index < barrier)
            pending = [key for key, p in pieces if p.op.index > barrier]
            if pending:
                choices.append([frozenset(k for k, bit in zip(pending, mask) if bit) for mask in subsets(len(pending), rng)])
        prefixes = range(low, len(dir_ops) + 1)
        out = []
        for p in prefixes:
            names = frozenset((d.index, 0) for d in dir_ops[:p])
            for combo in combine(choices, rng, max(1, PER_POINT_CAP // len(prefixes))):
                out.append(frozenset(fixed).union(names, *combo))
        return out

    def ext4_options(self, issued, rng):
        journal = [op for op in issued if op.kind in META_KINDS]
        low = 0
        for op in issued:
            if op.kind in BARRIERS:
                low = sum(1 for j in journal if j.index < op.index)
        by_inode = self.inode_pieces(issued)
        prefixes = range(low, len(journal) + 1)
        out = []
        for p in prefixes:
            meta = frozenset((j.index, 0) for j in journal[:p])
            fixed, choices = set(meta), []
            for ino, pieces in sorted(by_inode.items()):
                choices += self.ext4_inode_choices(issued, journal[:p], ino, pieces, fixed, rng)
            for combo in combine(choices, rng, max(1, PER_POINT_CAP // len(prefixes))):
                out.append(frozenset(fixed).union(*combo))
        return out

    def ext4_inode_choices(self, issued, journal, ino, pieces, fixed, rng):
        barrier = self.durable_before(issued, ino)
        carried = max([j.index for j in journal if j.ino_carried() == ino] + [-1])
        overwrites, appends = [], []
        for key, p in pieces:
            if p.op.kind != "write":
                continue    # truncates and reservations are journaled: in the prefix or not
            if p.op.index < max(barrier, carried):
                fixed.add(key)
            else:
                (appends if p.appends else overwrites).append(key)
        out = []
        if overwrites:
            out.append([frozenset(k for k, b in zip(overwrites, m) if b) for m in subsets(len(overwrites), rng)])
        if appends:
            out.append([frozenset(appends[:n]) for n in range(len(appends) + 1)])
        return out


def dirs_of(op):
    return (op.sdir, op.ddir) if op.kind == "rename" else (op.dir,)
