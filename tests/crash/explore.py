"""One route on one file system: its run traced, every crash state listed and checked under each
model, and a real SIGKILL at each operation compared with what the model listed there."""
import copy
import os

import ops as opsmod
from record import record_ops
from states import Expect, canonical, check, crash_states
from strace_log import record
import routes

MODELS = ("weak", "ext4-ordered")


class Result:
    def __init__(self, route, fs):
        self.route, self.fs = route, fs
        self.points = 0
        self.explored = {m: 0 for m in MODELS}
        self.flagged = {m: 0 for m in MODELS}
        self.findings = {}        # (model, kind) -> first message
        self.kills = self.kills_matched = self.kills_skipped = 0
        self.kill_misses = []
        self.error = None


def run_traced(route, strindle, d, out, inject=()):
    rules = list(inject)
    status, said = record(route.argv(strindle, d), out, d, rules, route.user)
    return status, said


def route_injection(route, ops, output):
    """The fault a route's run needs (an strace inject rule), placed by a first, plain run."""
    if route.inject == "no-tmpfile":
        op = next(o for o in ops if o.kind == "tmpfile")
        return "openat:error=EOPNOTSUPP:when=%d" % op.call.ordinal
    op = next(o for o in ops if o.kind == "write" and o.ino == output)
    return "write:error=ENOSPC:when=%d" % op.call.ordinal


def trace_route(route, strindle, d, workdir):
    """Sets the route up, traces its run, and returns (initial model, ops, expect, rules, status)."""
    roots = [(d, "main"), (routes.SPARE_DIR, "spare")]
    out = os.path.join(workdir, "trace")
    route.setup(d)
    rules = []
    if route.inject:
        initial = opsmod.Model(roots)
        run_traced(route, strindle, d, out)
        ops, _ = record_ops(out, copy.deepcopy(initial))
        rules.append(route_injection(route, ops, initial.lookup(os.path.join(d, route.output), follow=True)))
        route.teardown(d)
        route.setup(d)
    initial = opsmod.Model(roots)
    status, said = run_traced(route, strindle, d, out, rules)
    ops, calls = record_ops(out, copy.deepcopy(initial))
    expect = expectation(route, d, initial)
    return initial, ops, calls, expect, rules, status, said


def expectation(route, d, initial):
    old = route.old
    new = route.new_content() if route.find in (old if route.in_place else routes.INPUT) else old
    if route.in_place and new == old:
        new = old
    expect = Expect(os.path.join(d, "in.txt"), os.path.join(d, route.output if not route.in_place else "in.txt"),
                    old, new, final=old if route.final_old else None)
    expect.input_before = old if route.in_place else routes.INPUT
    return expect


def snapshot(model):
    """The watched roots as they are now, in the form crash states take."""
    state = {}
    for d, entries in model.dirs.items():
        for name, ino in entries.items():
            if isinstance(ino, int):
                node = model.inodes[ino]
                state[os.path.join(d, name)] = ("symlink", node.target) if node.kind == "symlink" else bytes(node.data)
    return state


def explore(timeline, expect, result, fs_type):
    ops = timeline.ops
    result.points = len(ops) + 1
    for k in range(len(ops) + 1):
        at_end = k == len(ops)
        for model in MODELS:
            if model == "ext4-ordered" and fs_type != "ext4":
                continue
            for state in crash_states(timeline, k, model):
                result.explored[model] += 1
                problems = check(state, expect, at_end)
                if problems:
                    result.flagged[model] += 1
                for kind, message in problems:
                    where = "after op #%d (%s)" % (k - 1, ops[k - 1].describe()) if k else "before the first op"
                    result.findings.setdefault((model, kind), "%s: %s" % (where, message))


def kill_points(ops, calls, rules):
    """(op index, strace rule) for a SIGKILL on entering each call that made an operation. Where
    that call's name carries the route's own injected fault, the kill comes on entering an earlier
    call of another name made after the operation before (nothing on the files changes between);
    the rule is None where there is none."""
    busy = {rule.split(":")[0] for rule in rules}
    seen, previous = set(), -1
    for op in ops:
        if op.call is None or id(op.call) in seen:
            continue
        seen.add(id(op.call))
        if op.kind == "exit":
            break
        at = op.call
        if at.name in busy:
            at = next((c for c in reversed(calls[previous + 1:at.position]) if c.name not in busy), None)
        previous = op.call.position
        yield op.index, None if at is None else "%s:signal=KILL:when=%d" % (at.name, at.ordinal)


def check_kills(route, strindle, d, workdir, timeline, calls, rules, result):
    roots = [(d, "main"), (routes.SPARE_DIR, "spare")]
    for index, rule in kill_points(timeline.ops, calls, rules):
        if rule is None:
            result.kills_skipped += 1
            continue
        route.setup(d)
        try:
            run_traced(route, strindle, d, os.path.join(workdir, "kill-trace"), rules + [rule])
            left = canonical(snapshot(opsmod.Model(roots)))
        finally:
            route.teardown(d)
        result.kills += 1
        listed = {canonical(s) for s in crash_states(timeline, index, "weak")}
        if left in listed:
            result.kills_matched += 1
        else:
            result.kill_misses.append("SIGKILL entering op #%d (%s) left a state the model did not list"
                                      % (index, timeline.ops[index].describe()))
