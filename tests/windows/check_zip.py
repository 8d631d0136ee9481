#!/usr/bin/env python3
"""The Windows .zip: exactly Strindle.exe, README.txt and LICENSE.txt, the texts with CR LF line
ends only (as Notepad wants them) and nothing left of their templates.

    check_zip.py Strindle-VERSION-win32.zip
"""
import re
import sys
import zipfile

EXPECTED = {"Strindle.exe", "README.txt", "LICENSE.txt"}


def line_end_faults(data):
    """Where text's line ends are not CR LF: a bare LF, a bare CR, or no line end at the end."""
    faults = []
    for number, line in enumerate(data.split(b"\r\n"), 1):
        if b"\n" in line:
            faults.append(f"line {number}: a bare LF")
        elif b"\r" in line:
            faults.append(f"line {number}: a bare CR")
    if not data.endswith(b"\r\n"):
        faults.append("the last line has no CR LF")
    return faults


def main():
    archive = zipfile.ZipFile(sys.argv[1])
    names = archive.namelist()
    print("\n".join(names))
    by_base = {n.split("/", 1)[-1]: n for n in names}
    faults = []
    if set(by_base) != EXPECTED or len(names) != len(EXPECTED):
        faults.append(f"the .zip must hold exactly {sorted(EXPECTED)}")
    for text in ("README.txt", "LICENSE.txt"):
        if text not in by_base:
            continue
        data = archive.read(by_base[text])
        faults += [f"{text}: {fault}" for fault in line_end_faults(data)]
        if re.search(rb"@[A-Z_]+@", data):
            faults.append(f"{text}: a template variable was left in")
    if faults:
        sys.exit("\n".join(faults))


if __name__ == "__main__":
    main()
