#!/usr/bin/env python3
"""The names the platform's extension headers define, against the project's headers that take
their place: every version or extension macro a platform header defines to 1 is 1 in ours, and
every pointer type PFN<NAME>PROC it declares for a registry command has the same type in ours.
The platform headers are only compiled here, as references.

Usage: ext_names_test.py CXX CASE...
CASE: NAME|REGISTRY|REFERENCE,...|OURS,...|INCLUDE_DIR,...: the registry file, the platform
headers to compare with, the project headers in their place, and the include directories the
project headers need.
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

CXX = sys.argv[1]
CASES = [dict(zip(("name", "registry", "reference", "ours", "includes"),
                  [fields[0], fields[1]] + [[x for x in f.split(",") if x] for f in fields[2:]]))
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


def preprocessed(tmp, includes, dirs, *flags):
    """The preprocessor's output for a translation unit of those includes."""
    path = os.path.join(tmp, "unit.cpp")
    with open(path, "w", encoding="utf-8") as f:
        f.write("".join("#include <%s>\n" % h for h in includes))
    out = run([CXX, "-std=c++20", "-E", *flags, *("-I" + d for d in dirs), path])
    if out.returncode:
        raise AssertionError(out.stderr)
    return out.stdout


def macros(tmp, includes, dirs):
    """name -> value of every macro a translation unit of those includes defines."""
    found = {}
    for line in preprocessed(tmp, includes, dirs, "-dM").splitlines():
        m = re.match(r"#define (\w+) (.*)", line)
        if m:
            found[m.group(1)] = m.group(2).strip()
    return found


def pointer_types(tmp, includes, dirs):
    """The PFN...PROC typedef names a translation unit of those includes declares."""
    return sorted(set(re.findall(r"\b(PFN\w+PROC)\b", preprocessed(tmp, includes, dirs, "-P"))))


def mangled(tmp, tag, includes, dirs, names):
    """Each type's mangled name, printed by a program built against those includes."""
    source = os.path.join(tmp, tag + ".cpp")
    program = os.path.join(tmp, tag)
    with open(source, "w", encoding="utf-8") as f:
        f.write("".join("#include <%s>\n" % h for h in includes))
        f.write("#include <cstdio>\n#include <typeinfo>\nint main() {\n")
        f.writelines('    std::printf("%%s\\n", typeid(%s).name());\n' % n for n in names)
        f.write("}\n")
    out = run([CXX, "-std=c++20", "-w", *("-I" + d for d in dirs), source, "-o", program])
    if out.returncode:
        raise AssertionError("%s does not build:\n%s" % (tag, out.stderr[:4000]))
    return run([program], check=True).stdout.splitlines()


class ExtensionNamesTest(unittest.TestCase):
    def test_cases(self):
        for case in CASES:
            with self.subTest(case=case["name"]), tempfile.TemporaryDirectory() as tmp:
                known, commands = registry_names(case["registry"])
                reference = macros(tmp, case["reference"], [])
                ours = macros(tmp, case["ours"], case["includes"])
                wanted = sorted(n for n, v in reference.items() if v == "1" and n in known)
                self.assertTrue(wanted, "the reference defines no version or extension macro")
                self.assertEqual([n for n in wanted if ours.get(n) != "1"], [])

                names = [n for n in pointer_types(tmp, case["reference"], []) if n in commands]
                self.assertTrue(names, "the reference declares no pointer type")
                want = mangled(tmp, "reference", case["reference"], [], names)
                have = mangled(tmp, "ours", case["ours"], case["includes"], names)
                self.assertEqual([n for n, a, b in zip(names, want, have) if a != b], [])
                print("%s: %d version and extension macros, %d pointer types agree"
                      % (case["name"], len(wanted), len(names)))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
