#!/usr/bin/env python3
"""The binding's generator on a tiny hand-written registry, whose every table is known.

Usage: generator_test.py TOOLS_DIR CXX
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TINY_XML = os.path.join(HERE, "tiny_gl.xml")
TOOLS, CXX = sys.argv[1], sys.argv[2]
sys.path.insert(0, TOOLS)

import gen_gl_binding as gen  # noqa: E402
from gl_registry import Registry  # noqa: E402

TINY_BINDINGS = (
    gen.Binding("Desktop", "gl", ("GL_VERSION_1_0", "GL_VERSION_1_4"), "desktop", "GL"),
    gen.Binding("GLES2", "gles2", ("GL_ES_VERSION_2_0",), "GL ES 2", "GLES2"),
)

# What the hand-written binding needs of any registry; everything else in the expected file is
# the registry's own counts.
REQUIREMENTS = {
    "members": {"GL_VERSION_1_0": ["glGetString", "glGetIntegerv"]},
    "suffixed halves": {},
    "other shared groups at most": 2,
}


def tiny_model():
    return gen.collect(Registry(TINY_XML), TINY_BINDINGS)


def tiny_expected():
    return gen.expected_of(tiny_model(), REQUIREMENTS)


class TablesTest(unittest.TestCase):
    def setUp(self):
        self.reg = Registry(TINY_XML)
        self.t = gen.build_tables(self.reg, tiny_expected(), TINY_BINDINGS)

    def test_registry_parsing(self):
        # The desktop value of an enumerant wins over a GL ES one, type suffixes are kept, and
        # neither khrplatform nor a GL ES-only type is emitted.
        self.assertEqual(self.reg.enums["GL_TINY_MODE"], "0x0BA0")
        self.assertEqual(self.reg.enums["GL_TINY_ALL_BITS"], "0xFFFFFFFFu")
        self.assertEqual(self.reg.enums["GL_TINY_TIMEOUT_IGNORED"], "0xFFFFFFFFFFFFFFFFull")
        self.assertEqual(self.reg.type_names, {"GLenum", "GLint", "GLubyte", "GLuint64"})
        self.assertEqual(self.reg.prototypes["glGetString"],
                         ("const GLubyte *", ["GLenum name"]))

    def test_groups_in_registry_order(self):
        # A command the core profile removes is still bound; an extension binds the commands of
        # every API's require block; one without commands has no group.
        self.assertEqual([(name, first, cmds) for name, first, cmds in self.t["groups"]], [
            ("GL_VERSION_1_0", 0, ["glGetString", "glGetIntegerv"]),
            ("GL_VERSION_1_4", 2, ["glWindowPos2i", "glTinyTime"]),
            ("GL_ES_VERSION_2_0", 4, ["glGetString", "glGetIntegerv"]),
            ("GL_ARB_window_pos", 6, ["glWindowPos2iARB"]),
            ("GL_KHR_tiny", 7, ["glTinyFlush", "glTinyFlushKHR"]),
        ])
        self.assertEqual(self.t["lookup_count"], 9)

    def test_lists_in_byte_order(self):
        # "Z" sorts before "w" by byte; an extension of an API no binding has is in no list.
        self.assertEqual(self.t["lists"], {
            "gl": ["GL_ARB_Zero", "GL_ARB_window_pos", "GL_KHR_tiny"],
            "gles2": ["GL_ARB_Zero", "GL_KHR_tiny"],
        })
        self.assertEqual(self.t["ext_groups"],
                         {"gl": ["GL_ARB_window_pos", "GL_KHR_tiny"], "gles2": ["GL_KHR_tiny"]})

    def test_slots_and_flags(self):
        # An alias has a slot of its own; slots come in the order the bindings first ask.
        self.assertEqual(self.t["slots"], ["glGetString", "glGetIntegerv", "glWindowPos2i",
                                           "glTinyTime", "glWindowPos2iARB", "glTinyFlush",
                                           "glTinyFlushKHR"])
        self.assertEqual(self.t["flags"], ["GL_VERSION_1_0", "GL_VERSION_1_4",
                                           "GL_ES_VERSION_2_0", "GL_ARB_Zero",
                                           "GL_ARB_window_pos", "GL_KHR_tiny"])

    def test_data_layout(self):
        d = gen.data_layout(self.t)
        # (first version, versions, first extension, extensions, first group, groups)
        self.assertEqual(d["apis"], {"gl": (0, 2, 0, 3, 0, 2), "gles2": (2, 1, 3, 2, 2, 1)})
        self.assertEqual(d["versions"], [("GL_VERSION_1_0", 1, 0), ("GL_VERSION_1_4", 1, 4),
                                         ("GL_ES_VERSION_2_0", 2, 0)])
        self.assertEqual(d["listed"], {"GL_ARB_Zero": 3, "GL_ARB_window_pos": 1,
                                       "GL_KHR_tiny": 3})
        self.assertEqual(d["groups"], ["GL_ARB_window_pos", "GL_KHR_tiny", "GL_KHR_tiny"])
        # Every extension is found by probing from its hash; every name block entry ends in NUL.
        size = len(d["buckets"])
        for name in self.t["flags_ext"]:
            b = gen.name_hash(name) % size
            while d["buckets"][b] and d["buckets"][b] - 1 != d["flag_index"][name]:
                b = (b + 1) % size
            self.assertEqual(d["buckets"][b] - 1, d["flag_index"][name], name)
        self.assertEqual(d["name_bytes"], sum(len(n) + 1 for n in d["names"]) + 1)

    def test_counts(self):
        c = gen.count(tiny_model())
        self.assertEqual({k: c[k] for k in (
            "distinct commands", "extension flags", "version flags", "desktop entry points",
            "GL ES 2 entry points", "desktop version lookups", "commands not in desktop",
            "commands only in desktop", "groups shared by all bindings",
            "extensions listed for all bindings", "extension groups shared by bindings")}, {
            "distinct commands": 7, "extension flags": 3, "version flags": 3,
            "desktop entry points": 7, "GL ES 2 entry points": 4, "desktop version lookups": 4,
            "commands not in desktop": 0, "commands only in desktop": 3,
            "groups shared by all bindings": 1, "extensions listed for all bindings": 2,
            "extension groups shared by bindings": 1})


class ValidationTest(unittest.TestCase):
    def assert_refused(self, change, message, xml=None):
        expected = tiny_expected()
        change(expected)
        reg = Registry(xml or TINY_XML)
        with self.assertRaises(gen.GeneratorError) as caught:
            gen.validate(reg, gen.collect(reg, TINY_BINDINGS), expected)
        self.assertEqual(str(caught.exception), message)

    def test_each_difference_is_named(self):
        cases = [
            (lambda e: e["counts"].update({"desktop extensions": 4}),
             "registry count differs: desktop extensions is 3, the binding expects 4"),
            (lambda e: e["counts"].update({"GL ES 1 extensions": 74}),
             "registry count differs: GL ES 1 extensions is missing, the binding expects 74"),
            (lambda e: e["version group lookups"].update({"GL_VERSION_1_4": 3}),
             "registry count differs: group GL_VERSION_1_4 has 2 lookups, the binding expects 3"),
            (lambda e: e["members"].update({"GL_VERSION_1_4": ["glGetStringi"]}),
             "registry differs: glGetStringi is not in group GL_VERSION_1_4"),
            (lambda e: e["suffixed halves"].update({"GL_ARB_window_pos": "ARB"}),
             "registry differs: GL_ARB_window_pos is not 0 commands followed by their ARB forms"),
            (lambda e: e["list ends"].update({"gles2": ["GL_ARB_Zero", "GL_ARB_Zero"]}),
             "registry differs: the gles2 extension list runs from GL_ARB_Zero to GL_KHR_tiny, "
             "the binding expects GL_ARB_Zero to GL_ARB_Zero"),
            (lambda e: e.update({"other shared groups at most": 1}),
             "registry differs: shared group GL_KHR_tiny has 2 lookups, the binding expects at "
             "most 1"),
            (lambda e: e["largest shared groups"].update({"GL_KHR_tiny": [2, ["gl"]]}),
             "registry differs: group GL_KHR_tiny has 2 lookups for gl/gles2, the binding "
             "expects 2 for gl"),
        ]
        for change, message in cases:
            with self.subTest(message=message):
                self.assert_refused(change, message)

    def test_the_tiny_registry_passes_as_counted(self):
        expected = tiny_expected()
        expected["suffixed halves"] = {"GL_KHR_tiny": "KHR"}
        expected["other shared groups at most"] = 1
        expected["largest shared groups"] = {"GL_KHR_tiny": [2, ["gl", "gles2"]]}
        reg = Registry(TINY_XML)
        gen.validate(reg, gen.collect(reg, TINY_BINDINGS), expected)

    def test_a_command_without_prototype(self):
        with open(TINY_XML, encoding="utf-8") as f:
            text = f.read()
        with tempfile.TemporaryDirectory() as tmp:
            xml = os.path.join(tmp, "gl.xml")
            with open(xml, "w", encoding="utf-8") as f:
                f.write(text.replace('<command name="glTinyTime"/>',
                                     '<command name="glTinyLost"/>', 1))
            self.assert_refused(lambda e: None,
                                "command glTinyLost is required but has no prototype", xml)

    def test_a_version_the_registry_lacks(self):
        bindings = TINY_BINDINGS[:1] + (TINY_BINDINGS[1]._replace(
            versions=("GL_ES_VERSION_2_0", "GL_ES_VERSION_3_0")),)
        with self.assertRaises(gen.GeneratorError) as caught:
            gen.collect(Registry(TINY_XML), bindings)
        self.assertEqual(str(caught.exception),
                         "the registry has no feature GL_ES_VERSION_3_0, a version of the "
                         "GL ES 2 binding")


class GenerateTest(unittest.TestCase):
    def test_update_expected_then_check(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "expected.json")
            with open(path, "w", encoding="utf-8") as f:
                json.dump(REQUIREMENTS, f)
            out = os.path.join(tmp, "out")
            gen.generate(TINY_XML, out, "", path, update=True, bindings=TINY_BINDINGS)
            with open(path, encoding="utf-8") as f:
                written = json.load(f)
            # The requirements are kept; the counts are the registry's.
            self.assertEqual(written["members"], REQUIREMENTS["members"])
            self.assertEqual(written["counts"], gen.count(tiny_model()))
            self.assertEqual(written["version group lookups"],
                             {"GL_VERSION_1_0": 2, "GL_VERSION_1_4": 2, "GL_ES_VERSION_2_0": 2})
            gen.generate(TINY_XML, out, "", path, bindings=TINY_BINDINGS)

            # A count that no longer holds stops the next run, until it is updated again.
            written["counts"]["distinct commands"] = 8
            with open(path, "w", encoding="utf-8") as f:
                json.dump(written, f)
            with self.assertRaises(gen.GeneratorError):
                gen.generate(TINY_XML, out, "", path, bindings=TINY_BINDINGS)
            gen.generate(TINY_XML, out, "", path, update=True, bindings=TINY_BINDINGS)
            gen.generate(TINY_XML, out, "", path, bindings=TINY_BINDINGS)

    def test_generated_files_compile(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "expected.json")
            with open(path, "w", encoding="utf-8") as f:
                json.dump(tiny_expected(), f)
            out = os.path.join(tmp, "out")
            gen.generate(TINY_XML, out, "tiny", path, bindings=TINY_BINDINGS)
            with open(os.path.join(out, "gl_api.h"), encoding="utf-8") as f:
                api = f.read()
            # One binding through a caller's lookup per row of the table, and no other.
            self.assertIn("int BindGLEntryPointsWithLookup(EntryPointLookup lookup);", api)
            self.assertIn("int BindGLES2EntryPointsWithLookup(EntryPointLookup lookup);", api)
            self.assertNotIn("BindGLES1", api)
            for source in ("gl_data.cpp", "gl_tables.cpp"):
                subprocess.run([CXX, "-std=c++20", "-fsyntax-only", "-Wall", "-Wextra", "-Werror",
                                "-I", out, os.path.join(out, source)], check=True)

    def test_command_line_names_what_is_wrong(self):
        with tempfile.TemporaryDirectory() as tmp:
            run = subprocess.run([sys.executable, os.path.join(TOOLS, "gen_gl_binding.py"),
                                  TINY_XML, tmp], capture_output=True, text=True)
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stderr, "gen_gl_binding: the registry has no feature GL_VERSION_1_1,"
                                     " a version of the desktop binding\n")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
