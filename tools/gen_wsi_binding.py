#!/usr/bin/env python3
"""Generates a window-system binding's tables (GLX, EGL or WGL) from its Khronos registry.

Usage: gen_wsi_binding.py SYSTEM XML OUT_DIR [--revision TEXT] [--expected FILE]
                          [--update-expected]

SYSTEM is a row of SYSTEMS (glx, egl, wgl). Writes into OUT_DIR:
  <system>_api.h     types, enumerants, the version and extension macros, each command's
                     pointer type PFN<NAME>PROC, the slot record, the flags, the calls by name
  <system>_data.h    the tables the binding walks: names as offsets into one string block,
  <system>_data.cpp  slots, flags and groups as indices; the slot record and the flags

The registry is checked against the counts in FILE (wsi_binding_expected.json beside this
script by default), one entry per system; --update-expected writes the registry's counts into
FILE instead. The same registry gives the same bytes.
"""

import argparse
import collections
import json
import os
import sys

from gen_gl_binding import read_expected, write_if_changed
from gl_binding_data import name_block, number_rows
from gl_registry import GeneratorError, Registry, c_string_sort_key, fail, version_numbers

# One window system: its name (glx: glx_api.h, glxslot, glxflag, glxdata), its registry API,
# its versions (registry features, ascending), the header guards of the platform headers it
# stands in for (their presence before it is an error), what its types need first, the
# spelling of APIENTRY in its registry's types, and the types no platform header declares any
# more (the commands that use them get an untyped slot and no pointer type), and parameter types
# that later revisions of the registry corrected, by command: (parameter index, type).
System = collections.namedtuple("System",
                                "name api versions guards prelude apientry missing corrected")

# Debian's egl.xml (librust-khronos-api-dev 3.1.0) predates the registry's making the damage
# rectangles const, as EGL/eglext.h has them: without it a caller passing const rectangles,
# as code written for eglext.h may, does not compile in C++.
EGL_CONST_RECTS = {name: (2, "const EGLint *")
                   for name in ("eglSwapBuffersWithDamageEXT", "eglSwapBuffersWithDamageKHR")}

SYSTEMS = {s.name: s for s in (
    System("glx", "glx", tuple("GLX_VERSION_1_%d" % k for k in range(5)),
           ("GLX_H", "__glx_glxext_h_"),
           '#include "gl_binding.h"\n#include <X11/Xlib.h>\n#include <X11/Xutil.h>\n',
           "APIENTRY", ("DMbuffer", "DMparams", "VLNode", "VLPath", "VLServer"), {}),
    System("egl", "egl", tuple("EGL_VERSION_1_%d" % k for k in range(6)),
           ("__egl_h_", "__eglext_h_"), "", "EGLAPIENTRY", (), EGL_CONST_RECTS),
    System("wgl", "wgl", ("WGL_VERSION_1_0",),
           ("__wgl_wglext_h_", "__wglext_h_"),
           '#include "gl_binding.h"\n#include <windows.h>\n', "WINAPI", (), {}),
)}

EXPECTED_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                             "wsi_binding_expected.json")


def collect(reg, system):
    """Slots, flags and groups of one window system, as its registry gives them."""
    for v in system.versions:
        if v not in reg.features:
            fail("the registry has no feature %s" % v)
    versions = [(v, reg.features[v][1]) for v in system.versions]
    extensions = sorted(((name, cmds) for name, supported, cmds in reg.extensions
                         if system.api in supported), key=lambda x: c_string_sort_key(x[0]))
    slots, seen = [], set()
    for _, cmds in versions + extensions:
        for c in cmds:
            if c not in reg.prototypes:
                fail("command %s is required but has no prototype" % c)
            if c not in seen:
                seen.add(c)
                slots.append(c)
    for name in reg.enums:
        if name in reg.features or name in dict(extensions):
            fail("enumerant %s has the name of a version or extension" % name)
    groups = versions + [x for x in extensions if x[1]]
    return {"system": system, "versions": versions, "extensions": [n for n, _ in extensions],
            "groups": groups, "slots": slots,
            "flags": list(system.versions) + [n for n, _ in extensions]}


def count(m):
    return {
        "commands": len(m["slots"]),
        "extensions": len(m["extensions"]),
        "extension groups": len(m["groups"]) - len(m["versions"]),
        "extension lookups": sum(len(c) for _, c in m["groups"][len(m["versions"]):]),
        "version lookups": {v: len(c) for v, c in m["versions"]},
        "list ends": [m["extensions"][0], m["extensions"][-1]],
    }


def validate(m, expected):
    have = count(m)
    for key, want in expected.items():
        if have.get(key) != want:
            fail("registry differs: %s is %s, the binding expects %s"
                 % (key, json.dumps(have.get(key)), json.dumps(want)))


def header_line(reg, system, revision):
    rev = "revision %s, " % revision if revision else ""
    return ("// Generated by tools/gen_wsi_binding.py from the Khronos registry %s.xml "
            "(%ssha256 %s). "
            "Do not edit: regenerate with cmake --build <build> --target %s_binding.\n"
            % (system.name, rev, reg.digest, system.name))


def untyped(reg, system, command):
    ret, params = reg.signatures[command]
    return any(t in (ret + " " + " ".join(params)).replace("*", " ").split()
               for t in system.missing)


def signature(reg, system, command):
    ret, params = reg.signatures[command]
    if command in system.corrected:
        index, text = system.corrected[command]
        params = params[:index] + [text] + params[index + 1:]
    return ret, params


def pointer_type(command):
    return "PFN%sPROC" % command.upper()


def write_api_header(reg, m, first_line):
    s = m["system"]
    up = s.name.upper()
    out = [first_line, "#pragma once\n\n"]
    # After the platform's headers, the error alone: the rest would only add more.
    out.append("#if %s\n#error \"%s_binding.h must be included before the platform's %s headers\"\n"
               "#else\n" % (" || ".join("defined(%s)" % g for g in s.guards), s.name, up))
    out.append("// The platform's headers would declare the same names as functions: their guards\n"
               "// are taken here, and everything they declare is below.\n")
    out.extend("#define %s 1\n" % g for g in s.guards)
    out.append("\n" + s.prelude + "\n")
    types = [t.replace("APIENTRY", s.apientry) if s.apientry != "APIENTRY" else t
             for t in reg.types if t]
    out.extend(t + "\n" for t in types)
    out.append("\n// Enumerants.\n")
    width = max(len(n) for n in reg.enum_order)
    out.extend("#define %-*s %s\n" % (width, n, reg.enums[n]) for n in reg.enum_order)
    width = max(len(f) for f in m["flags"])
    out.append("\n// Each version and extension of the registry defined to 1, as %sext.h defines\n"
               "// them: what this header declares. What the display offers is Has_<name>.\n"
               % s.name)
    out.extend("#define %-*s 1\n" % (width, f) for f in m["flags"])
    out.append("\n// Each command's pointer type as %sext.h names it: PFN<NAME>PROC, the type of\n"
               "// its slot.\n" % s.name)
    for name in sorted(m["slots"], key=c_string_sort_key):
        if untyped(reg, s, name):
            continue
        ret, params = signature(reg, s, name)
        out.append("typedef %s (%s*%s)(%s);\n" % (ret, s.apientry + " " if s.apientry else "",
                                                  pointer_type(name), ", ".join(params) or "void"))
    out.append("\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n")
    out.append("// One slot per command, null until a binding bound it (a command whose types no\n"
               "// platform header declares any more has an untyped slot: cast it to call it).\n")
    if s.name == "wgl":
        # <windows.h> names some of these as macros for their A and W forms (wglUseFontBitmaps);
        # here each is its own slot.
        out.extend("#undef %s\n" % n for n in m["slots"])
    out.append("struct %sSlots {\n" % up)
    for name in m["slots"]:
        if untyped(reg, s, name):
            out.append("    void (*%s)(void);\n" % name)
        else:
            out.append("    %s %s;\n" % (pointer_type(name), name))
    out.append("};\nextern struct %sSlots %sslot;\n\n" % (up, s.name))
    out.append("// Version flags (1 when the display's version is at least the feature's), then\n"
               "// extension flags (1 when the window system reports the extension), each 0 or 1.\n")
    out.append("extern int %sflag[%d];\n" % (s.name, len(m["flags"])))
    out.extend("#define %-*s %sflag[%d]\n" % (width + 4, "Has_" + f, s.name, k)
               for k, f in enumerate(m["flags"]))
    out.append("\n#ifdef __cplusplus\n}  // extern \"C\"\n#endif\n\n")
    out.append("// Calls by registry name: %s(...) calls through the slot %sslot.%s.\n"
               % (m["slots"][0], s.name, m["slots"][0]))
    out.extend("#define %s %sslot.%s\n" % (n, s.name, n)
               for n in sorted(m["slots"], key=c_string_sort_key))
    out.append("#endif\n")
    return "".join(out)


def write_data_header(m, first_line):
    s = m["system"]
    return first_line + """\
// The tables the %(name)s binding walks, internal to it: names as offsets into Names, slots,
// flags and groups as indices.
#pragma once

#include "%(name)s_api.h"
#include "wsi_tables.h"

namespace %(name)sdata {

extern const wsi::Tables Tables;

}  // namespace %(name)sdata
""" % {"name": s.name}


def write_data_source(m, first_line):
    s = m["system"]
    up = s.name.upper()
    slot_index = {n: i for i, n in enumerate(m["slots"])}
    flag_index = {n: i for i, n in enumerate(m["flags"])}
    offsets, size = [], 0
    for n in m["slots"]:
        offsets.append(size)
        size += len(n) + 1
    out = [first_line, '#include "%s_data.h"\n\n' % s.name]
    out.append("struct %sSlots %sslot = {};\nint %sflag[%d] = {};\n\n"
               % (up, s.name, s.name, len(m["flags"])))
    out.append("static_assert(sizeof(%sSlots) == %d * sizeof(void*),\n"
               "              \"the slots are function pointers and nothing else\");\n\n"
               % (up, len(m["slots"])))
    out.append("namespace %sdata {\n\nnamespace {\n\n" % s.name)
    out.append(name_block("const char Names[]", m["slots"]))
    out.append("const std::uint32_t SlotNames[] = {\n")
    out.append(number_rows(offsets, 12, 5))
    out.append("};\n\n")
    out.append("// Every version's flag name, then every extension's, ascending by byte.\n")
    out.append("const char* const FlagNames[] = {\n")
    out.extend('    "%s",\n' % f for f in m["flags"])
    out.append("};\n\nconst std::uint16_t Lookups[] = {\n")
    rows, first = [], 0
    for name, cmds in m["groups"]:
        out.append("    // %s\n" % name)
        out.append(number_rows([slot_index[c] for c in cmds], 16, 3))
        rows.append((first, len(cmds), flag_index[name], name))
        first += len(cmds)
    out.append("};\n\n// first, count, flag: the versions' groups, then those of the extensions that have\n"
               "// commands\n")
    out.append("const wsi::Group Groups[] = {\n")
    out.extend("    {%3d, %2d, %3d},  // %s\n" % r for r in rows)
    out.append("};\n\nconst wsi::Version Versions[] = {\n")
    out.extend("    {%d, %d},  // %s\n" % (version_numbers(v) + (v,)) for v, _ in m["versions"])
    out.append("};\n\n}  // namespace\n\n")
    out.append("const wsi::Tables Tables = {Names, SlotNames, %d, &%sslot, %sflag, FlagNames, %d,\n"
               "                            Versions, %d, Groups, %d, Lookups};\n"
               % (len(m["slots"]), s.name, s.name, len(m["flags"]), len(m["versions"]),
                  len(m["groups"])))
    out.append("\n}  // namespace %sdata\n" % s.name)
    return "".join(out)


def generate(system, xml_path, out_dir, revision="", expected_path=EXPECTED_FILE, update=False):
    """Reads the registry, checks it against the expected counts (or, with update, rewrites
    them) and writes the generated files. Returns the counts."""
    reg = Registry(xml_path)
    m = collect(reg, system)
    expected = read_expected(expected_path)
    if update:
        expected[system.name] = count(m)
        write_if_changed(expected_path, json.dumps(expected, indent=2, sort_keys=True) + "\n")
    elif system.name not in expected:
        fail("%s has no counts for %s: run with --update-expected to write them"
             % (expected_path, system.name))
    validate(m, expected[system.name])
    first = header_line(reg, system, revision)
    os.makedirs(out_dir, exist_ok=True)
    for suffix, text in (("_api.h", write_api_header(reg, m, first)),
                         ("_data.h", write_data_header(m, first)),
                         ("_data.cpp", write_data_source(m, first))):
        write_if_changed(os.path.join(out_dir, system.name + suffix), text)
    return count(m)


def main(argv):
    parser = argparse.ArgumentParser(
        prog="gen_wsi_binding.py",
        description="Generates a window-system binding's tables from its Khronos registry.")
    parser.add_argument("system", choices=sorted(SYSTEMS))
    parser.add_argument("xml", metavar="XML")
    parser.add_argument("out_dir", metavar="OUT_DIR")
    parser.add_argument("--revision", default="", metavar="TEXT")
    parser.add_argument("--expected", default=EXPECTED_FILE, metavar="FILE")
    parser.add_argument("--update-expected", action="store_true")
    args = parser.parse_args(argv[1:])
    try:
        c = generate(SYSTEMS[args.system], args.xml, args.out_dir, args.revision, args.expected,
                     args.update_expected)
    except GeneratorError as e:
        sys.stderr.write("gen_wsi_binding: %s\n" % e)
        return 1
    print("gen_wsi_binding: %s: %d slots, %d versions, %d extensions, %d extension groups"
          % (args.system, c["commands"], len(c["version lookups"]), c["extensions"],
             c["extension groups"]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
