"""Records a run's system calls with strace and reads them back as calls with decoded arguments."""
import os
import re
import subprocess

# Calls that look at files or descriptors and change nothing. Every call is traced: one that is
# neither modelled nor listed here and names a watched file stops the check.
LOOKING = {"newfstatat", "fstat", "stat", "lstat", "statx", "getdents64", "getdents", "fgetxattr", "getxattr",
           "lgetxattr", "flistxattr", "listxattr", "llistxattr", "readlink", "readlinkat", "access",
           "faccessat", "faccessat2", "fstatfs", "statfs", "fadvise64", "flock", "chdir", "fchdir", "getcwd",
           "execve", "munmap", "name_to_handle_at"}


def record(argv, out, cwd, inject=(), user=None, timeout=120):
    """Runs argv under strace into out; returns the program's exit status (or -signal)."""
    cmd = ["strace", "-f", "-qq", "-yy", "-xx", "-s", str(1 << 22), "-o", out]
    for rule in inject:
        cmd += ["-e", "inject=" + rule]
    if user:
        cmd += ["-u", user]
    proc = subprocess.run(cmd + ["--"] + list(argv), cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=timeout)
    return proc.returncode, proc.stderr.decode(errors="replace")


class Call:
    """One finished call: name, raw argument texts, result and the path strace shows for it."""

    def __init__(self, pid, name, args, ret, ret_path, err):
        self.pid, self.name, self.args, self.ret, self.ret_path, self.err = pid, name, args, ret, ret_path, err

    def ok(self):
        return self.err is None

    def __repr__(self):
        return "%s(%s) = %s" % (self.name, ", ".join(a[:60] for a in self.args), self.ret)


HEX = re.compile(r"\\x([0-9a-f]{2})")


def decode(text):
    """The bytes of a -xx string body (between the quotes)."""
    return bytes(int(h, 16) for h in HEX.findall(text)) if text else b""


def unquoted(text, start=0):
    """(index, character) of each character of text from start that lies outside its double-quoted
    strings (whose backslash escapes are skipped), quotes left out."""
    quoted, i = False, start
    while i < len(text):
        c = text[i]
        if quoted:
            if c == "\\":
                i += 1
            elif c == '"':
                quoted = False
        elif c == '"':
            quoted = True
        else:
            yield i, c
        i += 1


def split_args(text):
    """Splits an argument list at its top-level commas, keeping quoted and bracketed parts whole."""
    args, depth, start = [], 0, 0
    for i, c in unquoted(text):
        if c in "([{<":
            depth += 1
        elif c in ")]}>":
            depth -= 1
        elif c == "," and depth == 0:
            args.append(text[start:i].strip())
            start = i + 1
    tail = text[start:].strip()
    if tail:
        args.append(tail)
    return args


def closing_paren(line, start):
    """The index of the parenthesis that closes the argument list opened at start."""
    depth = 0
    for i, c in unquoted(line, start):
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                return i
    raise ValueError("unbalanced call: " + line[:200])


RESULT = re.compile(r"\s*=\s*(-?\d+|\?|0x[0-9a-f]+)(<(?:[^<>]|<[^<>]*>)*>)?(?:\(deleted\))?(?:\s+(E[A-Z0-9]+))?")


def parse_line(line):
    """A Call, or None for lines that are not a finished call (signals, exits)."""
    m = re.match(r"(\d+)\s+([a-z0-9_]+)\(", line)
    if not m:
        return None
    end = closing_paren(line, m.end() - 1)
    args = split_args(line[m.end():end])
    r = RESULT.match(line, end + 1)
    if not r or r.group(1) == "?":
        return Call(int(m.group(1)), m.group(2), args, None, None, None)
    ret = int(r.group(1), 0)
    path = fd_path(r.group(2)) if r.group(2) else None
    return Call(int(m.group(1)), m.group(2), args, ret, path, r.group(3) if ret < 0 else None)


def join_unfinished(lines):
    """Joins the '<unfinished ...>' and '<... resumed>' halves strace writes when tracees interleave."""
    pending = {}
    for line in lines:
        line = line.rstrip("\n")
        m = re.match(r"(\d+)\s+(.*) <unfinished \.\.\.>$", line)
        if m:
            pending[m.group(1)] = m.group(2)
            continue
        m = re.match(r"(\d+)\s+<\.\.\. [a-z0-9_]+ resumed>(.*)$", line)
        if m:
            yield m.group(1) + " " + pending.pop(m.group(1), "") + m.group(2)
            continue
        yield line


def read_calls(path):
    with open(path, encoding="latin-1") as f:
        for line in join_unfinished(f):
            call = parse_line(line)
            if call is not None:
                yield call


def fd_path(token):
    """The path strace's -yy shows in '<...>' after a descriptor, decoded; None where it shows none."""
    m = re.search(r"<((?:\\x[0-9a-f]{2})*)", token)
    return decode(m.group(1)).decode("utf-8", "surrogateescape") if m and m.group(1) else None


def fd_number(token):
    """The descriptor of an argument such as 3<...> or AT_FDCWD<...>: an int, or 'AT_FDCWD'."""
    head = token.split("<", 1)[0].strip()
    return "AT_FDCWD" if head == "AT_FDCWD" else int(head, 0)


def string_arg(token):
    """The bytes of a quoted argument; raises where strace cut it short."""
    token = token.strip()
    if token == "NULL":
        return None
    if not token.startswith('"'):
        raise ValueError("not a string: " + token[:80])
    end = token.rindex('"')
    if token[end + 1:].startswith("..."):
        raise ValueError("a string strace cut short: raise its -s")
    return decode(token[1:end])


def name_arg(token):
    data = string_arg(token)
    return None if data is None else os.fsdecode(data)


def flags_arg(token):
    return set(token.strip().split("|"))


def int_arg(token):
    token = token.strip().strip("[]")
    return int(token, 0)
