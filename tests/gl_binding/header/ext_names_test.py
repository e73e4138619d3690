#!/usr/bin/env python3
"""The names the platform's extension headers define, against the project's headers that take
their place: every version or extension macro a platform header defines to 1 is 1 in ours, and
every pointer type PFN<NAME>PROC it declares for a registry command has the same type in ours.
The platform headers are only compiled here, as references.

Usage: ext_names_test.py CXX CASE...
CASE: NAME|REGISTRY|REFERENCE,...|OURS,...|INCLUDE_DIR,...[|COMPILER]: the registry file, the
platform headers to compare with, the project headers in their place, the include directories
the project headers need, and the compiler (CXX unless named: a cross compiler for Windows).
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

CXX = sys.argv[1]
CASES = [dict(zip(("name", "registry", "reference", "ours", "includes", "compiler"),
                  [fields[0], fields[1]] + [[x for x in f.split(",") if x] for f in fields[2:5]]
                  + [fields[5] if len(fields) > 5 else CXX]))
         for fields in (arg.split("|") for arg in sys.argv[2:])]


def registry_names(path):
    """The registry's features and extensions, and its commands by the pointer type's name."""
    root = ET.parse(path).getroot()
    versions = {f.get("name") for f in root.iter("feature")}
    extensions = {x.get("name") for x in root.find("extensions").findall("extension")}
    commands = {}
    for c in root.find("commands").findall("command"):
        name = c.find("proto").find("name").text
        commands["PFN%sPROC" % name.upper()] = name
    return versions | extensions, commands


def run(argv, **kw):
    return subprocess.run(argv, capture_output=True, text=True, **kw)


def preprocessed(tmp, compiler, includes, dirs, *flags):
    """The preprocessor's output for a translation unit of those includes."""
    path = os.path.join(tmp, "unit.cpp")
    with open(path, "w", encoding="utf-8") as f:
        f.write("".join("#include <%s>\n" % h for h in includes))
    out = run([compiler, "-std=c++20", "-E", *flags, *("-I" + d for d in dirs), path])
    if out.returncode:
        raise AssertionError(out.stderr)
    return out.stdout


def macros(tmp, compiler, includes, dirs):
    """name -> value of every macro a translation unit of those includes defines."""
    found = {}
    for line in preprocessed(tmp, compiler, includes, dirs, "-dM").splitlines():
        m = re.match(r"#define (\w+) (.*)", line)
        if m:
            found[m.group(1)] = m.group(2).strip()
    return found


def pointer_types(tmp, compiler, includes, dirs):
    """The PFN...PROC typedef names a translation unit of those includes declares."""
    text = preprocessed(tmp, compiler, includes, dirs, "-P")
    return sorted(set(re.findall(r"\b(PFN\w+PROC)\b", text)))


def mangled(tmp, tag, compiler, includes, dirs, names):
    """Each type's mangled name, read from the symbol of a function taking it, in an object built
    against those includes (by any compiler, a cross compiler's too: nothing is run)."""
    source = os.path.join(tmp, tag + ".cpp")
    obj = os.path.join(tmp, tag + ".o")
    with open(source, "w", encoding="utf-8") as f:
        f.write("".join("#include <%s>\n" % h for h in includes))
        f.writelines("void Probe_%s(%s) {}\n" % (n, n) for n in names)
    out = run([compiler, "-std=c++20", "-w", *("-I" + d for d in dirs), "-c", source, "-o", obj])
    if out.returncode:
        raise AssertionError("%s does not build:\n%s" % (tag, out.stderr[:4000]))
    # A prefixed cross compiler (x86_64-w64-mingw32-g++) has its own nm; clang++ and g++ use nm.
    base = os.path.basename(compiler)
    nm = compiler[:-3] + "nm" if base.endswith("-g++") else "nm"
    symbols = run([nm, "--defined-only", obj], check=True).stdout
    found = {}
    for length, rest in re.findall(r"_Z(\d+)(Probe_\S+)", symbols):
        # The length prefix ends the function's name; the parameter's type follows.
        found[rest[6:int(length)]] = rest[int(length):]
    return [found.get(n) for n in names]


class ExtensionNamesTest(unittest.TestCase):
    def test_cases(self):
        for case in CASES:
            with self.subTest(case=case["name"]), tempfile.TemporaryDirectory() as tmp:
                known, commands = registry_names(case["registry"])
                cc = case["compiler"]
                reference = macros(tmp, cc, case["reference"], [])
                ours = macros(tmp, cc, case["ours"], case["includes"])
                wanted = sorted(n for n, v in reference.items() if v == "1" and n in known)
                self.assertTrue(wanted, "the reference defines no version or extension macro")
                self.assertEqual([n for n in wanted if ours.get(n) != "1"], [])

                names = [n for n in pointer_types(tmp, cc, case["reference"], []) if n in commands]
                self.assertTrue(names, "the reference declares no pointer type")
                want = mangled(tmp, "reference", cc, case["reference"], [], names)
                have = mangled(tmp, "ours", cc, case["ours"], case["includes"], names)
                self.assertEqual([n for n, a, b in zip(names, want, have) if not a or not b], [])
                self.assertEqual([n for n, a, b in zip(names, want, have) if a != b], [])
                print("%s: %d version and extension macros, %d pointer types agree"
                      % (case["name"], len(wanted), len(names)))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
