#!/usr/bin/env python3
"""The README's option table names the options `engine --help` lists, no more and no fewer.

Usage: check_readme_options.py README.md ENGINE
"""
import re
import subprocess
import sys


def main():
    readme, engine = sys.argv[1], sys.argv[2]
    lines = open(readme, encoding="utf-8").read().splitlines()
    start = lines.index("| Option | Does |")
    table = []
    for line in lines[start + 2:]:
        if not line.startswith("|"):
            break
        table.append(line.replace("\\|", "/").split("|")[1])  # the first column alone
    documented = set(re.findall(r"--[a-z][a-z-]*", " ".join(table)))
    helped = subprocess.run([engine, "--help"], capture_output=True, text=True, check=True).stdout
    listed = set(re.findall(r"^  (--[a-z][a-z-]*)", helped, re.M))
    if documented != listed:
        print("README only: %s" % " ".join(sorted(documented - listed)))
        print("--help only: %s" % " ".join(sorted(listed - documented)))
        return 1
    print("README and --help name the same %d options" % len(listed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
