#!/usr/bin/env python3
"""The window-system bindings' generator on a tiny hand-written registry, whose every table is
known; and the generated tables walked by the bindings' common steps in a program built here.

Usage: wsi_generator_test.py TOOLS_DIR BINDING_SOURCE_DIR CXX
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TINY_XML = os.path.join(HERE, "tiny_wsi.xml")
TOOLS, SOURCE, CXX = sys.argv[1], sys.argv[2], sys.argv[3]
sys.path.insert(0, TOOLS)

import gen_wsi_binding as gen  # noqa: E402
from gl_registry import GeneratorError, Registry  # noqa: E402

TINY = gen.System("tiny", "tiny", ("TINY_VERSION_1_0", "TINY_VERSION_1_2"), ("__tiny_h_",),
                  "", "", ("Gadget",), {"tinyDraw": (0, "const int *")})


def tiny_model():
    return gen.collect(Registry(TINY_XML), TINY)


class TablesTest(unittest.TestCase):
    def test_slots_flags_and_groups(self):
        m = tiny_model()
        # Slots in the order the groups first ask; an extension of another API is left out;
        # extensions in byte order ("Z" before "a"), an extension without commands has a flag
        # and no group.
        self.assertEqual(m["slots"], ["tinyQueryString", "tinyOpen", "tinySwapABC", "tinyDraw",
                                      "tinyGadget"])
        self.assertEqual(m["flags"], ["TINY_VERSION_1_0", "TINY_VERSION_1_2", "TINY_ABC_swap",
                                      "TINY_ABC_swap_more", "TINY_GAD_gadget", "TINY_Zed_flag"])
        self.assertEqual([(n, c) for n, c in m["groups"]], [
            ("TINY_VERSION_1_0", ["tinyQueryString", "tinyOpen"]),
            ("TINY_VERSION_1_2", ["tinyOpen"]),
            ("TINY_ABC_swap", ["tinySwapABC"]),
            ("TINY_ABC_swap_more", ["tinyDraw", "tinySwapABC"]),
            ("TINY_GAD_gadget", ["tinyGadget"]),
        ])

    def test_header_types(self):
        text = gen.write_api_header(Registry(TINY_XML), tiny_model(), "// tiny\n")
        # A corrected parameter, an untyped slot for a type no header declares, no pointer type
        # for it, and the version and extension macros.
        self.assertIn("typedef void (*PFNTINYDRAWPROC)(const int *);", text)
        self.assertIn("    void (*tinyGadget)(void);", text)
        self.assertNotIn("PFNTINYGADGETPROC", text)
        self.assertIn("#define TINY_Zed_flag      1", text)
        self.assertIn("#define Has_TINY_ABC_swap_more tinyflag[3]", text)

    def test_differences_are_named(self):
        counts = gen.count(tiny_model())
        self.assertEqual(counts, {"commands": 5, "extensions": 4, "extension groups": 3,
                                  "extension lookups": 4,
                                  "version lookups": {"TINY_VERSION_1_0": 2, "TINY_VERSION_1_2": 1},
                                  "list ends": ["TINY_ABC_swap", "TINY_Zed_flag"]})
        changed = dict(counts, extensions=5)
        with self.assertRaises(GeneratorError) as caught:
            gen.validate(tiny_model(), changed)
        self.assertEqual(str(caught.exception),
                         "registry differs: extensions is 4, the binding expects 5")

    def test_a_version_the_registry_lacks(self):
        with self.assertRaises(GeneratorError) as caught:
            gen.collect(Registry(TINY_XML), TINY._replace(versions=("TINY_VERSION_2_0",)))
        self.assertEqual(str(caught.exception), "the registry has no feature TINY_VERSION_2_0")


# Binds the tiny tables with a lookup that knows every name but tinyDraw, as a display that
# reports "TINY_ABC_swap_more TINY_GAD TINY_Zed_flag TINY_NEW_thing" at version 1.1, and prints
# what the slots and flags hold.
DRIVER = r"""
#include "tiny_data.h"
#include <cstdio>
#include <cstring>
static int Marker;
void* Lookup(const char* name) {
    return std::strcmp(name, "tinyDraw") == 0 ? nullptr : &Marker;
}
int main() {
    const wsi::Tables& t = tinydata::Tables;
    wsi::BindCore(t, Lookup);
    wsi::ClearFlags(t);
    wsi::SetVersionFlags(t, 1, 1);
    wsi::MarkExtensions(t, "TINY_ABC_swap_more TINY_GAD TINY_Zed_flag TINY_NEW_thing");
    wsi::BindExtensions(t, Lookup);
    for (int i = 0; i < t.flagCount; ++i) std::printf("%s=%d\n", t.flagNames[i], t.flags[i]);
    std::printf("query=%d open=%d swap=%d draw=%d gadget=%d\n", tinyQueryString != nullptr,
                tinyOpen != nullptr, tinySwapABC != nullptr, tinyDraw != nullptr,
                tinyGadget != nullptr);
}
"""


class GenerateTest(unittest.TestCase):
    def test_generated_tables_bind(self):
        with tempfile.TemporaryDirectory() as tmp:
            expected = os.path.join(tmp, "expected.json")
            gen.generate(TINY, TINY_XML, tmp, "", expected, update=True)
            with open(expected, encoding="utf-8") as f:
                self.assertEqual(json.load(f)["tiny"]["commands"], 5)
            driver = os.path.join(tmp, "driver.cpp")
            with open(driver, "w", encoding="utf-8") as f:
                f.write(DRIVER)
            program = os.path.join(tmp, "driver")
            subprocess.run([CXX, "-std=c++20", "-Wall", "-Wextra", "-Werror", "-I" + tmp,
                            "-I" + SOURCE, driver, os.path.join(tmp, "tiny_data.cpp"), "-o",
                            program], check=True)
            out = subprocess.run([program], check=True, capture_output=True, text=True).stdout
            # 1.1 is at least 1.0, not 1.2; a reported name that begins another's ("TINY_GAD")
            # or is unknown sets nothing; TINY_ABC_swap is not reported although a longer name
            # that begins with it is. tinySwapABC is bound by TINY_ABC_swap_more's group,
            # tinyDraw's lookup answered null, tinyGadget's extension is not reported.
            self.assertEqual(out.splitlines(), [
                "TINY_VERSION_1_0=1", "TINY_VERSION_1_2=0", "TINY_ABC_swap=0",
                "TINY_ABC_swap_more=1", "TINY_GAD_gadget=0", "TINY_Zed_flag=1",
                "query=1 open=1 swap=1 draw=0 gadget=0"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
