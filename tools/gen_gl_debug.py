#!/usr/bin/env python3
"""Generates gl_debug's tables from the Khronos OpenGL registry (gl.xml).

Usage: gen_gl_debug.py GL_XML OUT_DIR

Writes into OUT_DIR:
  gl_debug_data.cpp      enum names by value (the precedence rule below), the enum groups that
                         parameters name, each slot's parameter kinds, and one wrapper per slot
  gl_debug_registry.cpp  every (name, value) pair of the registry, for the tests

The registry is read by gl_registry.py, and the slots and their order come from the binding's
own generator (gen_gl_binding.py), so that the wrappers match the table they stand in. What the
registry reader does not keep (parameter groups and kinds, every enum with its groups) is read
here.

Precedence among names that share a value, the same for GLEnumName and within a group:
  1. the name's vendor suffix: none (core) first, then ARB, then KHR and OES, then EXT, then
     every other vendor; a suffix is the last word of the name when that word is the vendor of
     some extension of the registry (GL_NV_..., GL_SGIX_...);
  2. then names outside the registry's bitmask blocks before names in them (0x4000 is GL_LIGHT0
     before GL_COLOR_BUFFER_BIT);
  3. then the order of the registry file.
"""

import os
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_gl_binding as binding  # noqa: E402
from gl_binding_data import name_block  # noqa: E402
from gl_registry import Registry, element_text  # noqa: E402

SUFFIX_RANK = {"ARB": 1, "KHR": 2, "OES": 2, "EXT": 3}
OTHER_VENDOR_RANK = 4

# Parameter kinds, as gl_debug_internal.h numbers them. Other parameters are formatted by their
# C type: integers in decimal, floats in their shortest form, pointers in hex.
PLAIN, ENUM, BITFIELD, BOOLEAN = 0, 1, 2, 3
NO_GROUP = 0xFFFF


def fail(message):
    sys.stderr.write("gen_gl_debug: " + message + "\n")
    sys.exit(1)


def enum_value(text):
    value = int(text, 0)
    return value & 0xFFFFFFFF if -0x80000000 <= value < 0 else value


def read_details(path):
    """What the binding's Registry does not keep: every enum with its groups, and the kinds and
    groups of every command's parameters."""
    root = ET.parse(path).getroot()
    enums = []  # (name, value, groups, in a bitmask block), in registry order
    for block in root.findall("enums"):
        bitmask = block.get("type") == "bitmask"
        for e in block.findall("enum"):
            groups = [g for g in e.get("group", "").split(",") if g]
            enums.append((e.get("name"), enum_value(e.get("value")), groups, bitmask))
    params = {}
    for c in root.find("commands").findall("command"):
        name = c.find("proto").find("name").text
        kinds = []
        for p in c.findall("param"):
            ptype = p.find("ptype")
            pointer = "*" in element_text(p) or "[" in element_text(p)
            kind = PLAIN
            if ptype is not None and not pointer:
                kind = {"GLenum": ENUM, "GLbitfield": BITFIELD, "GLboolean": BOOLEAN}.get(
                    ptype.text, PLAIN)
            kinds.append((kind, p.get("group") if kind in (ENUM, BITFIELD) else None))
        params[name] = kinds
    vendors = {x.get("name").split("_")[1] for x in root.find("extensions").findall("extension")}
    return enums, params, vendors


def rank_key(vendors):
    def key(entry):
        order, (name, _, _, bitmask) = entry
        last = name.rsplit("_", 1)[-1]
        rank = SUFFIX_RANK.get(last, OTHER_VENDOR_RANK) if last in vendors else 0
        return (rank, bitmask, order)
    return key


def best_names(entries, key):
    """One name per value: the first of each value's names under the precedence rule."""
    best = {}
    for entry in entries:
        value = entry[1][1]
        if value not in best or key(entry) < key(best[value]):
            best[value] = entry
    return sorted((value, entry[1][0]) for value, entry in best.items())


class Names:
    """One block of NUL-terminated names, each stored once."""

    def __init__(self):
        self.offsets, self.items, self.size = {}, [], 0

    def offset(self, name):
        if name not in self.offsets:
            self.offsets[name] = self.size
            self.items.append(name)
            self.size += len(name) + 1
        return self.offsets[name]

    def source(self, table):
        return name_block("const char %s[%d]" % (table, self.size + 1), self.items)


def build(reg, t, enums, params, vendors):
    key = rank_key(vendors)
    numbered = [(i, e) for i, e in enumerate(enums) if e[1] <= 0xFFFFFFFF]
    everything = best_names(numbered, key)

    slots = t["slots"]
    used_groups = sorted({g for name in slots for kind, g in params[name] if g})
    members = {}
    for i, e in numbered:
        for g in e[2]:
            members.setdefault(g, []).append((i, e))
    groups = [g for g in used_groups if g in members]
    group_index = {g: k for k, g in enumerate(groups)}

    for name in slots:
        if len(params[name]) != len(reg.prototypes[name][1]):
            fail("command %s has %d parameters in its prototype and %d here"
                 % (name, len(reg.prototypes[name][1]), len(params[name])))
    return everything, groups, [best_names(members[g], key) for g in groups], group_index


def write_data(t, everything, groups, group_entries, group_index, params):
    names = Names()
    slots = t["slots"]
    out = ["// Generated by tools/gen_gl_debug.py from the Khronos registry gl.xml. Do not edit.\n"]
    out.append('#include "gl_debug_internal.h"\n\nnamespace gldebug {\n\n')

    body = []
    body.append("const EnumEntry AllEnums[AllEnumCount] = {\n")
    body.extend("    {0x%08X, %6d},  // %s\n" % (v, names.offset(n), n) for v, n in everything)
    body.append("};\n\n")
    entries, first = [], []
    for rows in group_entries:
        first.append(len(entries))
        entries.extend(rows)
    body.append("const EnumEntry GroupEntries[GroupEntryCount] = {\n")
    body.extend("    {0x%08X, %6d},  // %s\n" % (v, names.offset(n), n) for v, n in entries)
    body.append("};\n\n")
    body.append("const EnumGroup Groups[GroupCount] = {\n")
    body.extend("    {%5d, %4d},  // %s\n" % (first[k], len(group_entries[k]), g)
                for k, g in enumerate(groups))
    body.append("};\n\n")

    cells, slot_rows = [], []
    for name in slots:
        slot_rows.append((len(cells), len(params[name]), name))
        for kind, g in params[name]:
            cells.append((kind, group_index.get(g, NO_GROUP)))
    # The tables hold these in 16 bits (and a slot's parameter count in 8).
    if len(cells) > 0xFFFF or len(groups) >= NO_GROUP or \
            max(count for _, count, _ in slot_rows) > 0xFF:
        fail("%d parameters or %d groups do not fit the tables' 16-bit indices"
             % (len(cells), len(groups)))
    body.append("const ParamKind Params[ParamCount] = {\n")
    for i in range(0, len(cells), 8):
        body.append("    " + " ".join("{%d, %5d}," % c for c in cells[i:i + 8]) + "\n")
    body.append("};\n\n")
    body.append("const SlotParams SlotParamList[gldata::SlotCount] = {\n")
    body.extend("    {%5d, %2d},  // %s\n" % row for row in slot_rows)
    body.append("};\n\n")

    body.append("const WrapperAddress Wrappers[gldata::SlotCount] = {\n")
    for i, name in enumerate(slots):
        wrapper = "GetErrorWrapper" if name == "glGetError" else \
            "Wrap<%d, decltype(glslot.%s.%s)>::Call" % (i, binding.slot_part(i), name)
        body.append("    reinterpret_cast<WrapperAddress>(&%s),\n" % wrapper)
    body.append("};\n\n")

    out.append("constexpr int AllEnumCount = %d;\n" % len(everything))
    out.append("constexpr int GroupEntryCount = %d;\n" % len(entries))
    out.append("constexpr int GroupCount = %d;\n" % len(groups))
    out.append("constexpr int ParamCount = %d;\n\n" % len(cells))
    out.append(names.source("EnumNames"))
    out.extend(body)
    out.append("const EnumTable Enums = {EnumNames, AllEnums, AllEnumCount, GroupEntries, Groups,\n"
               "                         GroupCount, Params, SlotParamList};\n\n")
    out.append("const int BeginSlot = %d;\nconst int EndSlot = %d;\nconst int GetErrorSlot = %d;\n"
               % (slots.index("glBegin"), slots.index("glEnd"), slots.index("glGetError")))
    out.append("\n}  // namespace gldebug\n")
    return "".join(out)


def write_registry(enums):
    out = ["// Generated by tools/gen_gl_debug.py from the Khronos registry gl.xml. Do not edit.\n",
           "// Every enum of the registry with its value, as the registry lists them.\n",
           '#include "gl_debug_registry.h"\n\n',
           "const RegistryEnum RegistryEnums[RegistryEnumCount] = {\n"]
    out.extend('    {"%s", 0x%XULL},\n' % (name, value) for name, value, _, _ in enums)
    out.append("};\n")
    return ("constexpr int RegistryEnumCount = %d;\n" % len(enums), "".join(out))


def main(argv):
    if len(argv) != 3:
        fail("usage: gen_gl_debug.py GL_XML OUT_DIR")
    xml_path, out_dir = argv[1:]
    reg = Registry(xml_path)
    t = binding.build_tables(reg, binding.read_expected(binding.EXPECTED_FILE))
    enums, params, vendors = read_details(xml_path)
    everything, groups, group_entries, group_index = build(reg, t, enums, params, vendors)
    os.makedirs(out_dir, exist_ok=True)
    binding.write_if_changed(os.path.join(out_dir, "gl_debug_data.cpp"),
                             write_data(t, everything, groups, group_entries, group_index, params))
    count, source = write_registry(enums)
    binding.write_if_changed(os.path.join(out_dir, "gl_debug_registry.h"),
                             "// Generated by tools/gen_gl_debug.py. Do not edit.\n#pragma once\n\n"
                             "struct RegistryEnum {\n    const char* name;\n"
                             "    unsigned long long value;\n};\n\n" + count +
                             "extern const RegistryEnum RegistryEnums[RegistryEnumCount];\n")
    binding.write_if_changed(os.path.join(out_dir, "gl_debug_registry.cpp"), source)
    print("gen_gl_debug: %d enum values named, %d groups, %d wrappers"
          % (len(everything), len(groups), len(t["slots"])))


if __name__ == "__main__":
    main(sys.argv)
