#!/usr/bin/env python3
"""Checks that a library exports no name a program could meet by accident: every global symbol
it defines is either in the namespace given or declared in one of the public headers given.

Usage: check_symbols.py LIBRARY NAMESPACE HEADER...
"""
import re
import subprocess
import sys


def declared_names(headers):
    """Names of the functions and variables the headers declare, outside comments."""
    names = set()
    for header in headers:
        with open(header, encoding="utf-8") as f:
            text = re.sub(r"//[^\n]*", "", f.read())
        names.update(re.findall(r"\b([A-Za-z_]\w*)\s*\(", text))
    return names


def defined_symbols(library):
    """Demangled names of the strong global symbols the library defines."""
    dynamic = ["-D"] if ".so" in library else []
    out = subprocess.run(["nm", "--defined-only", "--extern-only", "-C", *dynamic, library],
                         check=True, capture_output=True, text=True).stdout
    symbols = set()
    for line in out.splitlines():
        parts = line.split(maxsplit=2)
        # Weak and unique symbols are the compiler's (inline functions, templates, typeinfo).
        if len(parts) == 3 and parts[1] in "TDBRG":
            symbols.add(parts[2])
    return symbols


def main():
    if len(sys.argv) < 4:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    library, namespace, headers = sys.argv[1], sys.argv[2], sys.argv[3:]
    public = declared_names(headers)
    leaked = sorted(s for s in defined_symbols(library)
                    if not s.startswith(namespace + "::") and s.split("(")[0] not in public)
    for symbol in leaked:
        print(f"{library}: exports {symbol}, declared in no public header", file=sys.stderr)
    return 1 if leaked else 0


if __name__ == "__main__":
    sys.exit(main())
