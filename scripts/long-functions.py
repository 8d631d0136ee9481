#!/usr/bin/env python3
"""Lists the product's functions longer than a limit (60 lines by default), counted from the line
of the opening brace to that of the closing one; exits 1 when there is any.

    scripts/long-functions.py [--limit N] [directory ...]

A function body is a brace alone on its line, at namespace level or inside a class, after a line
that ends the parameter list; its end is the first closing brace at the same indentation."""
import argparse
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PRODUCT = ["app", "engine", "output", "ui", "framework", "res"]
NOT_A_FUNCTION = re.compile(r"^\s*(class|struct|union|enum|namespace|extern)\b")
ENDS_PARAMETERS = re.compile(r"\)\s*(const|override|final|noexcept|\s)*$")
CONTROL = re.compile(r"^\s*(if|else|for|while|do|switch|try|catch)\b")


def long_functions(path, limit):
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().split("\n")
    for i, line in enumerate(lines):
        opening = re.match(r"^(\s*)\{\s*$", line)
        if not opening:
            continue
        indent = opening.group(1)
        k = next((k for k in range(i - 1, -1, -1) if lines[k].strip()), 0)
        if not ENDS_PARAMETERS.search(lines[k].split("//")[0]):
            continue
        # The statement the brace belongs to starts at the brace's own indentation.
        while k > 0 and (not lines[k].strip() or len(lines[k]) - len(lines[k].lstrip()) > len(indent)):
            k -= 1
        head = lines[k]
        if NOT_A_FUNCTION.match(head) or CONTROL.match(head):
            continue
        end = next((k for k in range(i + 1, len(lines)) if re.match("^" + indent + r"\}", lines[k])), None)
        if end is not None and end - i + 1 > limit:
            yield i + 1, end - i + 1, head.strip()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--limit", type=int, default=60)
    parser.add_argument("directories", nargs="*", default=PRODUCT)
    args = parser.parse_args()
    found = 0
    for directory in args.directories:
        for dirpath, _, names in sorted(os.walk(os.path.join(ROOT, directory))):
            for name in sorted(names):
                if not name.endswith((".cpp", ".h", ".inl")):
                    continue
                path = os.path.join(dirpath, name)
                for line, count, head in long_functions(path, args.limit):
                    print(f"{os.path.relpath(path, ROOT)}:{line}: {count} lines: {head}")
                    found += 1
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
