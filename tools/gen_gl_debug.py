#!/usr/bin/env python3
"""Generates gl_debug's tables from the Khronos OpenGL registry (gl.xml).

Usage: gen_gl_debug.py GL_XML OUT_DIR

Writes into OUT_DIR:
  gl_debug_data.cpp      enum names by value (the precedence rule below), the enum groups that
                         parameters name, each slot's parameters and result (value type, enum
                         group, the length of what a pointer points at), one wrapper per slot
                         and one stand-in per slot for the entry points a context lacks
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
import re
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_gl_binding as binding  # noqa: E402
from gl_binding_data import name_block  # noqa: E402
from gl_registry import Registry, element_text  # noqa: E402

SUFFIX_RANK = {"ARB": 1, "KHR": 2, "OES": 2, "EXT": 3}
OTHER_VENDOR_RANK = 4

# Value types, as gl_debug.h numbers them (GLValueType).
NONE, INT, UINT, FLOAT, DOUBLE, ENUM, BITFIELD, BOOLEAN, POINTER, STRING = range(10)
NO_GROUP = 0xFFFF
NO_PARAM = 0xFF

# The registry's C types: the value type and the size in bytes. Other types are pointers
# (sync objects, callbacks, EGL images).
PTYPES = {
    "GLenum": (ENUM, 4), "GLbitfield": (BITFIELD, 4), "GLboolean": (BOOLEAN, 1),
    "GLfloat": (FLOAT, 4), "GLclampf": (FLOAT, 4), "GLdouble": (DOUBLE, 8),
    "GLclampd": (DOUBLE, 8),
    "GLbyte": (INT, 1), "GLshort": (INT, 2), "GLint": (INT, 4), "GLsizei": (INT, 4),
    "GLfixed": (INT, 4), "GLclampx": (INT, 4), "GLint64": (INT, 8), "GLint64EXT": (INT, 8),
    "GLintptr": (INT, 8), "GLsizeiptr": (INT, 8), "GLintptrARB": (INT, 8),
    "GLsizeiptrARB": (INT, 8), "GLvdpauSurfaceNV": (INT, 8),
    "GLubyte": (UINT, 1), "GLchar": (UINT, 1), "GLcharARB": (UINT, 1), "GLushort": (UINT, 2),
    "GLhalfNV": (UINT, 2), "GLuint": (UINT, 4), "GLhandleARB": (UINT, 4), "GLuint64": (UINT, 8),
    "GLuint64EXT": (UINT, 8),
}
CHARS = ("GLchar", "GLcharARB")

# Parameter flags (ParamFlag in gl_debug_internal.h).
OUTPUT, IMAGE, BY_PNAME = 1, 2, 4
# Length kinds (LengthKind): how many elements a pointer parameter points at.
LEN_UNKNOWN, LEN_CONST, LEN_PARAM, LEN_PNAME, LEN_IMAGE, LEN_BITMAP, LEN_TYPED = range(7)

# The commands GL allows between glBegin and glEnd: the only ones a hook's own calls may make
# there, and those after which the wrappers cannot yet tell that no primitive is open.
IN_PRIMITIVE = re.compile(
    r"gl(Vertex[234]|VertexAttribs?[IL]?[1-4]|VertexAttribP[1-4]|"
    r"(Vertex|Normal|Color|SecondaryColor|TexCoord|MultiTexCoord)P[1-4]|Color[34]|"
    r"SecondaryColor3|Index[dfisu]|Normal3|FogCoord[dfh]|TexCoord[1-4]|MultiTexCoord[1-4]|"
    r"EvalCoord[12]|EvalPoint[12]|ArrayElement|Material[fix]|EdgeFlag(v|$|[A-Z]{2,}$)|"
    r"CallLists?($|[A-Z]{2,}$))")
# Slot flags (SlotFlag).
SLOT_IN_PRIMITIVE, SLOT_BEGIN, SLOT_END = 1, 2, 4


def length_of(text, names):
    """A pointer parameter's len attribute as (kind, parameter indices, value)."""
    if not text:
        return LEN_UNKNOWN, (), 0
    if text.isdigit():
        return LEN_CONST, (), int(text)
    m = re.fullmatch(r"(\w+)\s*(?:([*/])\s*(\d+))?", text)
    if m and m.group(1) in names:
        factor = int(m.group(3) or 1)
        return LEN_PARAM, (names.index(m.group(1)),), -factor if m.group(2) == "/" else factor
    m = re.fullmatch(r"COMPSIZE\(([\w,]*)\)", text)
    if not m:
        return LEN_UNKNOWN, (), 0
    args = m.group(1).split(",")
    if "pname" in args and "pname" in names:
        return LEN_PNAME, (names.index("pname"),), 0
    if {"format", "type", "width"} <= set(args) and all(a in names for a in args):
        dims = [names.index(a) for a in ("width", "height", "depth") if a in args]
        return LEN_IMAGE, tuple([names.index("format"), names.index("type")] + dims), 0
    if args == ["width", "height"]:
        return LEN_BITMAP, (names.index("width"), names.index("height")), 0
    if len(args) == 2 and args[1] == "type" and args[0] in ("count", "n") and \
            all(a in names for a in args):
        return LEN_TYPED, (names.index(args[0]), names.index("type")), 0
    return LEN_UNKNOWN, (), 0


def describe(elem, names, enum_groups):
    """A parameter, or a command's result (its <proto>): (type, element type, size in bytes,
    flags, enum group or None, length)."""
    text = element_text(elem)
    if elem.tag == "proto":
        text = element_text(elem, skip_tags=("name",))
    ptype = elem.find("ptype")
    ptype = ptype.text if ptype is not None else ("void" if "void" in text else None)
    stars = text.count("*") + text.count("[")
    group = elem.get("group") if elem.get("group") in enum_groups else None
    unknown = (LEN_UNKNOWN, (), 0)
    if stars == 0:
        if ptype == "void":
            return NONE, NONE, 0, 0, None, unknown
        vtype, size = PTYPES.get(ptype, (POINTER, 8))
        flags = 0
        if vtype in (INT, UINT, FLOAT, DOUBLE) and group:
            vtype = ENUM
        elif vtype in (INT, UINT, FLOAT, DOUBLE) and elem.tag == "param" and \
                elem.find("name").text in ("param", "value") and "pname" in names:
            # glTexParameteri(..., GL_LINEAR): what pname says it is; at[0] names pname.
            return vtype, NONE, size, BY_PNAME, None, (LEN_UNKNOWN, (names.index("pname"),), 0)
        return vtype, NONE, size, flags, group if vtype in (ENUM, BITFIELD) else None, unknown
    output = "const" not in text.split("*")[0] and elem.tag == "param"
    flags = OUTPUT if output else 0
    length = length_of(elem.get("len"), names)
    # Strings: NUL-terminated input, or output up to its buffer's size, or a returned string.
    if stars == 1 and (ptype in CHARS or (ptype == "GLubyte" and elem.tag == "proto")):
        if not output and (elem.get("len") in (None, "COMPSIZE(name)") or elem.tag == "proto"):
            return STRING, UINT, 1, flags, None, unknown
        if output and length[0] == LEN_PARAM:
            return STRING, UINT, 1, flags, None, length
    if stars > 1:
        element, size = (STRING if ptype in CHARS else POINTER), 8
        if element == STRING and "length" in names and length[0] == LEN_PARAM:
            # glShaderSource: with lengths given, the strings need no NUL; at[1] names them.
            length = (LEN_PARAM, (length[1][0], names.index("length")), length[2])
    elif ptype == "void":
        element, size = NONE, 1
    else:
        element, size = PTYPES.get(ptype, (POINTER, 8))
        if element in (INT, UINT) and group:
            element = ENUM
    if length[0] in (LEN_IMAGE, LEN_BITMAP):
        flags |= IMAGE
    return POINTER, element, size, flags, group if element in (ENUM, BITFIELD) else None, length


def fail(message):
    sys.stderr.write("gen_gl_debug: " + message + "\n")
    sys.exit(1)


def enum_value(text):
    value = int(text, 0)
    return value & 0xFFFFFFFF if -0x80000000 <= value < 0 else value


def read_details(path):
    """What the binding's Registry does not keep: every enum with its groups, and how every
    command's parameters and result are shown."""
    root = ET.parse(path).getroot()
    enums = []  # (name, value, groups, in a bitmask block), in registry order
    for block in root.findall("enums"):
        bitmask = block.get("type") == "bitmask"
        for e in block.findall("enum"):
            groups = [g for g in e.get("group", "").split(",") if g]
            enums.append((e.get("name"), enum_value(e.get("value")), groups, bitmask))
    enum_groups = {g for _, _, groups, _ in enums for g in groups}
    params = {}
    for c in root.find("commands").findall("command"):
        proto = c.find("proto")
        names = [p.find("name").text for p in c.findall("param")]
        params[proto.find("name").text] = (
            describe(proto, names, enum_groups),
            [describe(p, names, enum_groups) for p in c.findall("param")])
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
    used_groups = {"ErrorCode"}
    for name in slots:
        result, described = params[name]
        used_groups.update(d[4] for d in [result] + described if d[4])
    members = {}
    for i, e in numbered:
        for g in e[2]:
            members.setdefault(g, []).append((i, e))
    groups = [g for g in sorted(used_groups) if g in members]
    group_index = {g: k for k, g in enumerate(groups)}

    for name in slots:
        if len(params[name][1]) != len(reg.prototypes[name][1]):
            fail("command %s has %d parameters in its prototype and %d here"
                 % (name, len(reg.prototypes[name][1]), len(params[name][1])))
    return everything, groups, [best_names(members[g], key) for g in groups], group_index


def param_row(d, group_index):
    """A ParamInfo's initialiser."""
    vtype, element, size, flags, group, (kind, indices, value) = d
    indices = list(indices) + [NO_PARAM] * (5 - len(indices))
    return "{%d, %d, %d, %d, %5d, %d, {%s}, %d}" % (
        vtype, element, size, flags, group_index.get(group, NO_GROUP), kind,
        ", ".join("%3d" % i for i in indices), value)


def slot_flags(name):
    return (SLOT_IN_PRIMITIVE if IN_PRIMITIVE.match(name) else 0) | \
        (SLOT_BEGIN if name == "glBegin" else 0) | (SLOT_END if name == "glEnd" else 0)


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
    body.extend("    {%5d, %4d, %6d},  // %s\n" % (first[k], len(group_entries[k]), names.offset(g), g)
                for k, g in enumerate(groups))
    body.append("};\n\n")

    # Each distinct description once: most commands share theirs with others.
    cells, cell_index, slot_rows = [], {}, []

    def cell(d):
        row = param_row(d, group_index)
        if row not in cell_index:
            cell_index[row] = len(cells)
            cells.append(row)
        return cell_index[row]

    lists, list_index = [], {}
    for name in slots:
        result, described = params[name]
        key = tuple(cell(d) for d in described)
        if key not in list_index:
            list_index[key] = len(lists)
            lists.extend(key)
        slot_rows.append((list_index[key] if key else 0, len(key), cell(result), slot_flags(name),
                          name))
    # The tables hold these in 16 bits (and a slot's parameter count in 8).
    if len(lists) > 0xFFFF or len(cells) > 0xFFFF or len(groups) >= NO_GROUP or \
            max(row[1] for row in slot_rows) > 0xFF:
        fail("%d parameters or %d groups do not fit the tables' 16-bit indices"
             % (len(lists), len(groups)))
    body.append("const ParamInfo Params[ParamCount] = {\n")
    body.extend("    %s,\n" % c for c in cells)
    body.append("};\n\n")
    body.append("const std::uint16_t ParamLists[ParamListCount] = {\n")
    for i in range(0, len(lists), 16):
        body.append("    " + " ".join("%4d," % c for c in lists[i:i + 16]) + "\n")
    body.append("};\n\n")
    body.append("const SlotInfo Slots[gldata::SlotCount] = {\n")
    body.extend("    {%5d, %2d, %4d, %d},  // %s\n" % row for row in slot_rows)
    body.append("};\n\n")

    for table, template in (("Wrappers", "Wrap"), ("StandIns", "StandIn")):
        body.append("const WrapperAddress %s[gldata::SlotCount] = {\n" % table)
        for i, name in enumerate(slots):
            f = "%s<%d, %d, decltype(glslot.%s.%s)>::Call" % (
                template, i, slot_flags(name), binding.slot_part(i), name)
            if name == "glGetError" and template == "Wrap":
                f = "GetErrorWrapper"
            body.append("    reinterpret_cast<WrapperAddress>(&%s),\n" % f)
        body.append("};\n\n")

    out.append("constexpr int AllEnumCount = %d;\n" % len(everything))
    out.append("constexpr int GroupEntryCount = %d;\n" % len(entries))
    out.append("constexpr int GroupCount = %d;\n" % len(groups))
    out.append("constexpr int ParamCount = %d;\n" % len(cells))
    out.append("constexpr int ParamListCount = %d;\n\n" % max(len(lists), 1))
    if not lists:
        lists.append(0)
    out.append(names.source("EnumNames"))
    out.extend(body)
    out.append("const EnumTable Enums = {EnumNames, AllEnums, AllEnumCount, GroupEntries, Groups,\n"
               "                         GroupCount, Params, ParamLists, Slots};\n\n")
    out.append("const int GetErrorSlot = %d;\nconst int ErrorGroup = %d;\n"
               % (slots.index("glGetError"), group_index["ErrorCode"]))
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
