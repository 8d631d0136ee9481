#!/usr/bin/env python3
"""The crash-consistency check: every route of the program, on ext4, xfs (reflink) and btrfs loop
mounts, traced; every state a power cut could leave listed under each persistence model and
checked; the broken stand-in protocols flagged and the good ones passed; a real SIGKILL at each
operation compared with the model.

    check_crash.py --strindle PATH [--fs ext4,xfs,btrfs] [--routes NAME,...] [--no-kills]
                   [--no-standins | --standins-only] [--known FILE]

Runs as root in a mount namespace of its own (it enters one itself), so that no mount outlives it.
Exits 77 where loop mounts cannot be made here. Findings listed in the known file are reported but
do not fail the check; any other finding, a stand-in judged wrongly, or a SIGKILL state the model
did not list does.
"""
import argparse
import os
import platform
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import explore  # noqa: E402
import routes  # noqa: E402
from models import Timeline  # noqa: E402

SKIP = 77
IMAGES = {  # the smallest size each mkfs accepts, with room for the routes
    "ext4": (64, ["mkfs.ext4", "-q", "-F"]),
    "xfs": (300, ["mkfs.xfs", "-q", "-f", "-m", "reflink=1"]),
    "btrfs": (128, ["mkfs.btrfs", "-q", "-f"]),
}
NAMESPACE_MARK = "STRINDLE_CRASH_NAMESPACE"


def enter_namespace():
    """Runs this script again in a private mount namespace; returns only inside it."""
    if os.environ.get(NAMESPACE_MARK):
        return
    if os.geteuid() != 0:
        print("crash: skipped: loop mounts need root")
        sys.exit(SKIP)
    env = dict(os.environ, **{NAMESPACE_MARK: "1"})
    probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "true"], capture_output=True)
    if probe.returncode != 0:
        print("crash: skipped: no mount namespace here: %s" % probe.stderr.decode(errors="replace").strip())
        sys.exit(SKIP)
    try:
        proc = subprocess.run(["unshare", "--mount", "--propagation", "private", "--", sys.executable] + sys.argv, env=env)
    except OSError as e:
        print("crash: skipped: no mount namespace here (%s)" % e)
        sys.exit(SKIP)
    sys.exit(proc.returncode)


def mount_images(names, workdir):
    """Makes and loop-mounts each file system; returns {name: mount point} for those that mounted."""
    mounted = {}
    for name in names:
        size, mkfs = IMAGES[name]
        image, point = os.path.join(workdir, name + ".img"), os.path.join(workdir, name)
        os.makedirs(point)
        os.chmod(point, 0o755)
        with open(image, "wb") as f:
            f.truncate(size << 20)
        made = subprocess.run(mkfs + [image], capture_output=True)
        mount = made.returncode == 0 and subprocess.run(["mount", "-o", "loop", image, point], capture_output=True)
        if mount and mount.returncode == 0:
            mounted[name] = point
        else:
            why = (made.stderr if made.returncode else mount.stderr).decode(errors="replace").strip()
            print("crash: %s cannot be loop-mounted here: %s" % (name, why))
        os.unlink(image)   # the loop device holds it open; it goes with the mount
    return mounted


def spare_dir():
    """A small tmpfs over /var/tmp, within this namespace only: the backups that go there stay here."""
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16m,mode=1777", "tmpfs", routes.SPARE_DIR], check=True)
    routes.spare_mounted = True


def check_route(route, fs, point, args, workdir, kills):
    result = explore.Result(route.name, fs)
    d = os.path.join(point, route.name)
    try:
        initial, ops, calls, expect, rules, status, said = explore.trace_route(route, args.strindle, d, workdir)
        route.teardown(d)
        wanted = 4 if route.final_old else 0    # a failed write into the output ends with status 4
        if status != wanted:
            raise RuntimeError("the run ended with status %d, not %d: %s" % (status, wanted, said.strip()))
        timeline = Timeline(initial, ops, {"main": fs, "spare": "tmpfs"})
        explore.explore(timeline, expect, result, fs)
        if kills:
            explore.check_kills(route, args.strindle, d, workdir, timeline, calls, rules, result)
        result.findings = {key: text.replace(d + "/", "") for key, text in result.findings.items()}
    except Exception as e:  # reported in the table, and fails the check
        result.error = "%s: %s" % (type(e).__name__, e)
        if os.path.exists(d):
            route.teardown(d)
    return result


def read_known(path):
    known = set()
    if path and os.path.exists(path):
        with open(path) as f:
            for line in f:
                line = line.split("#", 1)[0].split()
                if line:
                    known.add(tuple(line))
    return known


def report_route(result, failures, known, seen):
    for model in explore.MODELS:
        if result.explored[model] == 0:
            continue
        kinds = sorted(k for m, k in result.findings if m == model)
        print("%-28s %-6s %-13s %6d %8d %8d  %s" % (result.route, result.fs, model, result.points, result.explored[model],
                                                     result.flagged[model], ",".join(kinds) or "clean"))
        for kind in kinds:
            key = (result.route, result.fs, model, kind)
            seen.add(key)
            tag = "known" if key in known else "FOUND"
            print("    %s %s: %s" % (tag, kind, result.findings[(model, kind)]))
            if key not in known:
                failures.append("%s on %s under %s: %s" % (result.route, result.fs, model, kind))
    if result.kills or result.kills_skipped:
        print("    SIGKILL at each operation: %d run, %d left a state the model listed, %d not tried (no call"
              " free of the route's own injected fault before it)" % (result.kills, result.kills_matched, result.kills_skipped))
    for miss in result.kill_misses:
        print("    KILL " + miss)
        failures.append("%s on %s: %s" % (result.route, result.fs, miss))
    if result.error:
        print("    ERROR " + result.error)
        failures.append("%s on %s: %s" % (result.route, result.fs, result.error))


def report_mutant(result, broken, failures):
    flagged = {m: sorted(k for mm, k in result.findings if mm == m) for m in explore.MODELS if result.explored[m]}
    verdicts = "  ".join("%s: %s" % (m, ",".join(k) or "clean") for m, k in flagged.items())
    ok = result.error is None and (any(flagged.values()) if broken else not any(flagged.values()))
    print("%-28s %-7s %-5s %s" % (result.route, "broken" if broken else "good", "ok" if ok else "WRONG", verdicts))
    for (model, kind), message in sorted(result.findings.items()):
        print("    %s %s: %s" % (model, kind, message))
    if result.error:
        print("    ERROR " + result.error)
    if not ok:
        failures.append("stand-in %s judged wrongly" % result.route)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--strindle", required=True)
    parser.add_argument("--fs", default="ext4,xfs,btrfs")
    parser.add_argument("--routes", default="")
    parser.add_argument("--no-kills", action="store_true")
    parser.add_argument("--no-standins", action="store_true", help="leave the stand-in protocols out")
    parser.add_argument("--standins-only", action="store_true", help="check the stand-in protocols alone")
    parser.add_argument("--known", default=os.path.join(routes.HERE, "known-findings.txt"))
    args = parser.parse_args()
    args.strindle = os.path.abspath(args.strindle)
    enter_namespace()
    start = time.monotonic()
    workdir = tempfile.mkdtemp(prefix="strindle-crash-")
    os.chmod(workdir, 0o755)
    try:
        spare_dir()
        mounted = mount_images(args.fs.split(","), workdir)
        if not mounted:
            print("crash: skipped: no file system could be loop-mounted here (no loop devices?)")
            return SKIP
        failures = run_all(args, mounted, workdir)
    finally:
        for point in sorted(os.listdir(workdir)):
            subprocess.run(["umount", "-l", os.path.join(workdir, point)], capture_output=True)
        shutil.rmtree(workdir, ignore_errors=True)
    print("kernel %s; %.0f s" % (platform.release(), time.monotonic() - start))
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


def run_all(args, mounted, workdir):
    known, seen, failures = read_known(args.known), set(), []
    chosen = [r for r in routes.ROUTES if not args.standins_only and (not args.routes or r.name in args.routes.split(","))]
    print("%-28s %-6s %-13s %6s %8s %8s  %s" % ("route", "fs", "model", "points", "states", "flagged", "findings"))
    for fs, point in mounted.items():
        for route in chosen:
            report_route(check_route(route, fs, point, args, workdir, not args.no_kills), failures, known, seen)
    for key in sorted(known - seen):
        if key[0] in [r.name for r in chosen] and key[1] in mounted:
            print("no longer found (remove it from the known findings): " + " ".join(key))
    if not args.no_standins:
        fs = "ext4" if "ext4" in mounted else next(iter(mounted))
        print("\nstand-in protocols on %s (each broken one must be flagged, each good one must not):" % fs)
        for route, broken in routes.MUTANTS:
            report_mutant(check_route(route, fs, mounted[fs], args, workdir, False), broken, failures)
    return failures


if __name__ == "__main__":
    sys.exit(main())
