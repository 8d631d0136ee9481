#!/usr/bin/env python3
"""Prints how this machine runs 32-bit x86 Linux programs: "native", "emulated" (a binfmt_misc
interpreter such as qemu-i386 runs them) or "none". It starts a tiny 32-bit program that waits,
and looks at which executable the kernel actually runs for it."""
import os
import signal
import struct
import subprocess
import sys
import tempfile
import time

BASE = 0x08048000


def tiny_elf():
    """A 32-bit static executable that calls pause() and then exits 0."""
    code = bytes.fromhex("b81d000000" "cd80" "b801000000" "31db" "cd80")
    header_size = 52 + 32
    size = header_size + len(code)
    ident = b"\x7fELF\x01\x01\x01\x00" + bytes(8)
    ehdr = ident + struct.pack("<HHIIIIIHHHHHH", 2, 3, 1, BASE + header_size, 52, 0, 0, 52, 32, 1, 0, 0, 0)
    phdr = struct.pack("<IIIIIIII", 1, 0, BASE, BASE, size, size, 5, 0x1000)
    return ehdr + phdr + code


def main():
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "pause32")
        with open(path, "wb") as f:
            f.write(tiny_elf())
        os.chmod(path, 0o755)
        try:
            proc = subprocess.Popen([path], stdin=subprocess.DEVNULL)
        except OSError:
            print("none")
            return 0
        verdict = "none"
        try:
            deadline = time.time() + 30
            while time.time() < deadline and proc.poll() is None:
                try:
                    exe = os.readlink(f"/proc/{proc.pid}/exe")
                except OSError:
                    exe = ""
                if exe == path:
                    verdict = "native"
                    break
                if exe and os.path.realpath(exe) != os.path.realpath(sys.executable):
                    verdict = "emulated"
                    break
                time.sleep(0.05)
        finally:
            if proc.poll() is None:
                proc.send_signal(signal.SIGKILL)
            proc.wait()
        print(verdict)
    return 0


if __name__ == "__main__":
    sys.exit(main())
