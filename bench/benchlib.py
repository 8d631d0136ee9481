"""What bench/run, bench/fs and bench/map share: sizes as typed and as printed, the machine's
description, how this machine runs 32-bit x86 code, the generated sections of docs/benchmarks.md,
and the English-like text the cases are made of.

The scripts live beside this file, so Python finds it on its own path: `import benchlib`."""
import functools
import os
import platform
import random
import subprocess
import sys

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MiB = 1 << 20
UNITS = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}


def parse_size(text):
    """Bytes in a size as typed: 4096, 64K, 1.5M, 1G, 256MiB, 2GB (units of 1024)."""
    text = text.strip().upper().removesuffix("IB").removesuffix("B")
    if text and text[-1] in UNITS:
        return int(float(text[:-1]) * UNITS[text[-1]])
    return int(text)


def human(n):
    for unit, size in (("GiB", 1 << 30), ("MiB", 1 << 20), ("KiB", 1 << 10)):
        if n >= size:
            return f"{n / size:g} {unit}"
    return f"{n} B"


@functools.cache
def how_32bit_runs():
    """"native", "emulated" or "none": found by starting a 32-bit program, as the tests find it."""
    probe = os.path.join(REPO, "cmake", "how32.py")
    try:
        out = subprocess.run([sys.executable, probe], capture_output=True, text=True, timeout=120).stdout
    except (OSError, subprocess.TimeoutExpired):
        return "none"
    return out.strip() or "none"


def cpu_flags():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("flags"):
                    have = set(line.split(":", 1)[1].split())
                    return ", ".join(x.upper() for x in ("sse2", "avx2") if x in have) or "no SSE2"
    except OSError:
        pass
    return "unknown"


def machine():
    cpu = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    mem = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES")
    bits = {"native": "32-bit x86 code runs natively",
            "emulated": "32-bit x86 code runs emulated (a binfmt_misc interpreter such as qemu-i386)"}.get(
        how_32bit_runs(), "32-bit x86 code does not run")
    return (f"CPU model {cpu} ({cpu_flags()}), {os.cpu_count()} cores, {human(mem)} RAM, Linux {platform.release()}, "
            f"{bits}, load average {os.getloadavg()[0]:.2f} at start")


def target_row(text, value, limit, why="not measured"):
    """A row of a targets table: the measure over its limit, and whether it was met."""
    if value is None or limit is None:
        return f"| {text} | - | {why} |"
    return f"| {text} | {value / limit:.2f} | {'met' if value <= limit else 'missed'} |"


def markers(label):
    return f"<!-- bench/run {label}: begin -->", f"<!-- bench/run {label}: end -->"


def write_doc(doc, label, lines):
    """Replaces the section between the label's markers, or appends one; the rest is kept."""
    begin, end = markers(label)
    text = ""
    if os.path.exists(doc):
        with open(doc) as f:
            text = f.read()
    body = begin + "\n" + "\n".join(lines) + "\n" + end
    if begin in text and end in text:
        text = text[: text.index(begin)] + body + text[text.index(end) + len(end):]
    else:
        text = (text or "# Benchmarks\n") + "\n" + body + "\n"
    os.makedirs(os.path.dirname(doc), exist_ok=True)
    with open(doc, "w") as f:
        f.write(text)


# ---------------------------------------------------------------- inputs
WORDS = [
    ("the", 10), ("of", 30), ("and", 28), ("to", 26), ("a", 22), ("in", 20), ("is", 12),
    ("that", 10), ("it", 10), ("for", 9), ("was", 9), ("on", 8), ("with", 8), ("as", 7),
    ("be", 7), ("at", 6), ("by", 6), ("this", 6), ("from", 5), ("or", 5), ("but", 5),
    ("not", 5), ("are", 5), ("which", 4), ("other", 4), ("there", 4), ("they", 4), ("their", 3),
    ("them", 3), ("these", 2), ("mother", 1), ("weather", 1), ("river", 3), ("house", 3),
    ("people", 3), ("water", 3), ("number", 2), ("world", 3), ("between", 2), ("important", 2),
    ("government", 2), ("information", 2), ("example", 2), ("question", 2), ("morning", 2),
    ("small", 3), ("large", 3), ("little", 3), ("found", 3), ("could", 3), ("would", 3),
    ("should", 2), ("because", 2), ("through", 2), ("letter", 2), ("window", 2), ("city", 2),
    ("stone", 2), ("paper", 2), ("garden", 2), ("year", 3), ("work", 3), ("time", 4),
    ("day", 3), ("way", 3), ("man", 3), ("woman", 2), ("child", 2), ("long", 3), ("good", 3),
    ("new", 3), ("old", 3), ("first", 3), ("last", 2), ("great", 2), ("right", 2), ("place", 2),
]


def text_block(rng, size):
    """Lines of English-like words ending in CR LF, about `size` bytes, ending at a line end."""
    words = [w for w, _ in WORDS]
    weights = [n for _, n in WORDS]
    out = []
    total = 0
    while total < size:
        line = rng.choices(words, weights, k=rng.randint(6, 14))
        line[0] = line[0].capitalize()
        s = " ".join(line) + (".\r\n" if rng.random() < 0.8 else ",\r\n")
        out.append(s)
        total += len(s)
    return "".join(out).encode()


def write_text(path, size, seed):
    rng = random.Random(seed)
    blocks = [text_block(rng, MiB) for _ in range(4)]
    with open(path, "wb") as f:
        written = 0
        while written < size:
            b = blocks[rng.randrange(4)]
            b = b[: size - written] if written + len(b) > size else b
            f.write(b)
            written += len(b)
        end_line(f, size)


def end_line(f, size):
    """Ends the file with CR LF, so line-oriented peers add no line end of their own."""
    if size >= 2:
        f.seek(size - 2)
        f.write(b"\r\n")


def build_native(target):
    """build/native's program target, built where it is missing."""
    exe = os.path.join(REPO, "build", "native", target)
    if not os.path.exists(exe):
        print(f"building {target} (cmake --preset native)", flush=True)
        subprocess.run(["cmake", "--preset", "native"], cwd=REPO, check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", "--preset", "native", "--target", target], cwd=REPO, check=True,
                       stdout=subprocess.DEVNULL)
    return exe
