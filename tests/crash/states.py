"""Crash states built from a timeline, and the checks each must pass."""
import os
import random
import re

from models import PER_POINT_CAP, apply_piece, combine

BACKUP = re.compile(r"\.strindle-backup(-[0-9a-f]{16})?$")


def build_state(timeline, included, k):
    """The names and contents a crash state holds: path -> bytes, or ('symlink', target)."""
    initial = timeline.initial
    dirs = {d: dict(entries) for d, entries in initial.dirs.items()}
    for op in timeline.ops[:k]:
        if not op.is_dir_op() or (op.index, 0) not in included:
            continue
        if op.dir not in dirs if op.kind != "rename" else op.sdir not in dirs or op.ddir not in dirs:
            continue   # in a directory this state has not made
        if op.kind == "mkdir":
            path = os.path.join(op.dir, op.name)
            dirs.setdefault(path, {})
            dirs[op.dir][op.name] = ("dir", path)
        elif op.kind in ("create", "link"):
            dirs[op.dir][op.name] = op.ino
        elif op.kind == "unlink":
            dirs[op.dir].pop(op.name, None)
        elif op.kind == "rename" and op.sname in dirs[op.sdir]:
            dirs[op.ddir][op.dname] = dirs[op.sdir].pop(op.sname)
    contents, state = {}, {}
    for d, entries in dirs.items():
        for name, ino in entries.items():
            path = os.path.join(d, name)
            if isinstance(ino, tuple):
                continue
            node = initial.inodes.get(ino)
            if node is not None and node.kind == "symlink":
                state[path] = ("symlink", node.target)
                continue
            if ino not in contents:
                contents[ino] = content_of(timeline, ino, included, k)
            state[path] = contents[ino]
    return state


def content_of(timeline, ino, included, k):
    node = timeline.initial.inodes.get(ino)
    data = bytearray(node.data if node is not None else b"")
    for op in timeline.ops[:k]:
        if op.index in timeline.pieces and op.ino == ino:
            for n, piece in enumerate(timeline.pieces[op.index]):
                if (op.index, n) in included:
                    apply_piece(data, piece)
    return bytes(data)


def crash_states(timeline, k, model, seed=34):
    """Every state the model lets a power cut after the first k operations leave, each once."""
    rng = random.Random(seed * 1000 + k)
    per_fs = [timeline.options(k, model, fs, rng) for fs in sorted({fs for _, fs in timeline.initial.roots})]
    seen = set()
    for combo in cross(per_fs, rng):
        included = frozenset().union(*combo)
        state = build_state(timeline, included, k)
        key = canonical(state)
        if key not in seen:
            seen.add(key)
            yield state


def cross(per_fs, rng):
    return combine(per_fs, rng, PER_POINT_CAP)


def canonical(state):
    """A state with the random parts of temporary and backup names blurred, comparable across runs."""
    def blur(path):
        base = os.path.basename(path)
        base = re.sub(r"^\.strindle-[0-9a-f]{16}\.tmp$", ".strindle-*.tmp", base)
        base = re.sub(r"\.strindle-backup-[0-9a-f]{16}$", ".strindle-backup-*", base)
        return os.path.join(os.path.dirname(path), base)
    return tuple(sorted((blur(p), v) for p, v in state.items()))


class Expect:
    """What a route promises: the names, the old and the new content, and how the run ended."""

    def __init__(self, input, output, old, new, final=None, succeeded=True):
        self.input, self.output, self.old, self.new = input, output, old, new
        self.final = new if final is None else final
        self.succeeded = succeeded
        self.input_before = None


def resolve(state, path, depth=0):
    value = state.get(path)
    if isinstance(value, tuple) and depth < 8:
        return resolve(state, os.path.normpath(os.path.join(os.path.dirname(path), value[1])), depth + 1)
    return value


def show(data):
    return "absent" if data is None else "%d bytes" % len(data)


def check(state, expect, at_end):
    """What is wrong with one crash state, as (kind, message) pairs; an empty list when nothing is."""
    problems = []
    out = resolve(state, expect.output)
    backups = {p: v for p, v in state.items() if BACKUP.search(p)}
    whole_backup = expect.old is not None and any(v == expect.old for v in backups.values())
    if out not in (expect.old, expect.new) and not whole_backup:
        problems.append(("output-torn", "output %s holds %s, neither the old (%s) nor the new content (%s), and no whole backup"
                        % (expect.output, show(out), show(expect.old), show(expect.new))))
    for path, value in sorted(backups.items()):
        if value != expect.old:
            problems.append(("backup-incomplete", "backup %s holds %s, not the old content's %s"
                             % (path, show(value), show(expect.old))))
    if expect.input != expect.output and resolve(state, expect.input) != expect.input_before:
        problems.append(("input-changed", "input %s changed" % expect.input))
    if not any(v in (expect.old, expect.new) for v in state.values() if v is not None) and expect.old is not None:
        problems.append(("nothing-reaches", "no name reaches the old or the new content"))
    if at_end and expect.succeeded and out != expect.final:
        problems.append(("end-not-durable", "after the run ended, output %s holds %s, not the %s it ended with"
                         % (expect.output, show(out), show(expect.final))))
    if at_end and expect.succeeded and backups:
        problems.append(("end-backup-left", "after the run ended, backup %s is still there" % sorted(backups)[0]))
    return problems
