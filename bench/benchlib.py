"""What bench/run and bench/fs share: sizes as typed and as printed, the machine's description,
how this machine runs 32-bit x86 code, and the generated sections of docs/benchmarks.md.

Both scripts live beside this file, so Python finds it on its own path: `import benchlib`."""
import functools
import os
import platform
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
    probe = os.path.join(REPO, "tests", "windows", "how32.py")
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
