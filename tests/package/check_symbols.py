#!/usr/bin/env python3
"""Every global symbol an installed library defines is a name its users can see: declared in
one of the installed headers, or inside a namespace (C++ internals). A name that is neither
would clash with a user's own function of that name in a static link.

Usage: check_symbols.py PREFIX
"""

import glob
import os
import re
import subprocess
import sys

# What the linker itself puts into every shared library.
LINKER_SYMBOLS = {"_init", "_fini", "__bss_start", "_edata", "_end"}


def header_names(include_dir):
    """Every identifier outside comments in the installed headers."""
    names = set()
    for path in glob.glob(os.path.join(include_dir, "*.h")):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
        text = re.sub(r"//[^\n]*", " ", text)
        text = re.sub(r'"(\\.|[^"\\])*"', " ", text)
        names.update(re.findall(r"[A-Za-z_]\w*", text))
    return names


def defined_symbols(library):
    dynamic = ["-D"] if library.endswith(".so") else []
    out = subprocess.run(["nm", *dynamic, "-g", "--defined-only", "-P", library],
                         capture_output=True, text=True, check=True).stdout
    symbols = set()
    for line in out.splitlines():
        fields = line.split()
        # Archive members print as "lib.a[member.o]:"; symbol lines are "name type [value size]".
        if len(fields) >= 2 and not fields[0].endswith(":") and fields[1] not in ("U", "w", "v"):
            symbols.add(fields[0])
    return sorted(symbols - LINKER_SYMBOLS)


def demangled(symbols):
    out = subprocess.run(["c++filt"], input="\n".join(symbols), capture_output=True, text=True,
                         check=True).stdout
    return out.splitlines()


def unscoped_name(readable):
    """The global-namespace name a symbol defines, or None when it lives in a namespace."""
    readable = re.sub(r"^(typeinfo name|typeinfo|vtable|VTT|guard variable) for ", "", readable)
    name = re.split(r"[(<]", readable, maxsplit=1)[0].strip()
    return None if "::" in name else name


def main(prefix):
    known = header_names(os.path.join(prefix, "include", "quillworks"))
    libraries = sorted(glob.glob(os.path.join(prefix, "lib", "libquillworks_*.a")) +
                       glob.glob(os.path.join(prefix, "lib", "libquillworks_*.so")))
    if not libraries:
        print("check_symbols: no libquillworks_* library in %s/lib" % prefix, file=sys.stderr)
        return 1
    status = 0
    for library in libraries:
        symbols = defined_symbols(library)
        for raw, readable in zip(symbols, demangled(symbols)):
            name = unscoped_name(readable)
            if name is not None and name not in known:
                print("check_symbols: %s: the global symbol %s is declared in no installed "
                      "header" % (os.path.basename(library), readable), file=sys.stderr)
                status = 1
    return status


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print("usage: check_symbols.py PREFIX", file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
