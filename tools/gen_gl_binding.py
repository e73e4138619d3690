#!/usr/bin/env python3
"""Generates the GL binding's tables from the Khronos OpenGL registry (gl.xml).

Usage: gen_gl_binding.py GL_XML OUT_DIR [--revision TEXT]

Writes into OUT_DIR:
  gl_api.h      types, enumerants, the slot table (one typed member per command), the flags
  gl_names.h    the macros that call each slot by its registry name
  gl_data.h     the tables the binding walks: names as offsets into one string block, slots,
  gl_data.cpp   flags and groups as indices, so that they need no load-time relocation; the
                slot table, the flags, the loop that binds a group (BindGroupWith) and the
                group binders that call it
  gl_tables.h   the same tables as records with pointers (names, slot addresses, flags,
  gl_tables.cpp binders), for the tests and benchmarks; a program that only binds never links
                them

The registry revision is checked by its counts; when one differs the build stops with a
message naming it. Output is deterministic: the same registry gives the same bytes.
"""

import hashlib
import os
import re
import sys
import xml.etree.ElementTree as ET

APIS = ("gl", "gles1", "gles2")

# What the binding expects of the registry revision it is built from.
EXPECTED = {
    "desktop extensions": 616,
    "GL ES 1 extensions": 74,
    "GL ES 2 extensions": 310,
    "distinct commands": 3287,
    "extension flags": 843,
    "version flags": 24,
    "desktop extension groups": 307,
    "desktop extension lookups": 2553,
    "desktop version lookups": 1053,
    "desktop version names": 1052,  # distinct within each group
    "desktop entry points": 3002,
    "GL ES 1 extension groups": 34,
    "GL ES 1 extension lookups": 267,
    "GL ES 1 entry points": 407,
    "GL ES 2 extension groups": 129,
    "GL ES 2 extension lookups": 576,
    "GL ES 2 entry points": 902,
    "extension groups shared by bindings": 70,
    "groups shared by desktop and GL ES 2": 51,
    "groups shared by desktop and GL ES 1": 10,
    "groups shared by GL ES 1 and GL ES 2": 21,
    "groups shared by all three bindings": 6,
    "extensions listed for desktop and GL ES 1": 14,
    "extensions listed for desktop and GL ES 2": 101,
    "extensions listed for GL ES 1 and GL ES 2": 50,
    "extensions listed for all three APIs": 8,
    "GL ES only commands": 285,
    "commands only in GL ES 1": 82,
    "commands only in GL ES 2": 156,
    "commands in both GL ES APIs only": 47,
}

# Group sizes (lookups, in registry order) the binding's users rely on.
EXPECTED_GROUP_SIZES = {
    "GL_VERSION_1_0": 306, "GL_VERSION_1_1": 30, "GL_VERSION_1_2": 4, "GL_VERSION_1_3": 46,
    "GL_VERSION_1_4": 47, "GL_VERSION_1_5": 19, "GL_VERSION_2_0": 93, "GL_VERSION_2_1": 6,
    "GL_VERSION_3_0": 84, "GL_VERSION_3_1": 15, "GL_VERSION_3_2": 19, "GL_VERSION_3_3": 58,
    "GL_VERSION_4_0": 46, "GL_VERSION_4_1": 89, "GL_VERSION_4_2": 12, "GL_VERSION_4_3": 44,
    "GL_VERSION_4_4": 9, "GL_VERSION_4_5": 122, "GL_VERSION_4_6": 4,
    "GL_VERSION_ES_CM_1_0": 144, "GL_ES_VERSION_2_0": 142, "GL_ES_VERSION_3_0": 104,
    "GL_ES_VERSION_3_1": 68, "GL_ES_VERSION_3_2": 44,
}

# The largest groups used by more than one binding, with the bindings that use them; every
# other shared group has at most SHARED_GROUP_SMALL entry points.
EXPECTED_SHARED_GROUPS = {
    "GL_OES_fixed_point": (107, ("gl", "gles1")),
    "GL_NV_path_rendering": (83, ("gl", "gles2")),
    "GL_EXT_separate_shader_objects": (47, ("gl", "gles2")),
    "GL_NV_gpu_shader5": (33, ("gl", "gles2")),
    "GL_KHR_debug": (22, ("gl", "gles1", "gles2")),
    "GL_OES_byte_coordinates": (22, ("gl", "gles1")),
    "GL_EXT_memory_object": (19, ("gl", "gles2")),
}
SHARED_GROUP_SMALL = 13

# First and last name of each extension list, in ascending byte order.
EXPECTED_LIST_ENDS = {
    "gl": ("GL_3DFX_multisample", "GL_WIN_specular_fog"),
    "gles1": ("GL_AMD_compressed_3DC_texture", "GL_QCOM_writeonly_rendering"),
    "gles2": ("GL_AMD_compressed_3DC_texture", "GL_VIV_shader_binary"),
}

# The hand-written binding calls these through their slots, bound beforehand by these groups.
EXPECTED_MEMBERS = {
    "GL_VERSION_1_0": ("glGetString", "glGetIntegerv"),
    "GL_VERSION_3_0": ("glGetStringi",),
    "GL_VERSION_ES_CM_1_0": ("glGetString",),
    "GL_ES_VERSION_2_0": ("glGetString", "glGetIntegerv"),
    "GL_ES_VERSION_3_0": ("glGetStringi",),
}

DESKTOP_VERSIONS = [
    "1_0", "1_1", "1_2", "1_3", "1_4", "1_5", "2_0", "2_1", "3_0", "3_1", "3_2", "3_3",
    "4_0", "4_1", "4_2", "4_3", "4_4", "4_5", "4_6",
]
GLES1_VERSIONS = ["GL_VERSION_ES_CM_1_0"]
GLES2_VERSIONS = ["GL_ES_VERSION_2_0", "GL_ES_VERSION_3_0", "GL_ES_VERSION_3_1",
                  "GL_ES_VERSION_3_2"]

# The compiler's own names for the fixed-width types (GCC and Clang), which <stdint.h> uses too:
# the header includes nothing.
KHRONOS_TYPES = """\
typedef __INT8_TYPE__ khronos_int8_t;
typedef __UINT8_TYPE__ khronos_uint8_t;
typedef __INT16_TYPE__ khronos_int16_t;
typedef __UINT16_TYPE__ khronos_uint16_t;
typedef __INT32_TYPE__ khronos_int32_t;
typedef __UINT32_TYPE__ khronos_uint32_t;
typedef __INT64_TYPE__ khronos_int64_t;
typedef __UINT64_TYPE__ khronos_uint64_t;
typedef signed long int khronos_intptr_t;
typedef signed long int khronos_ssize_t;
typedef float khronos_float_t;
"""


def fail(message):
    sys.stderr.write("gen_gl_binding: " + message + "\n")
    sys.exit(1)


def element_text(elem, skip_tags=()):
    """Concatenated text of an element, with <apientry/> spelled APIENTRY."""
    parts = [elem.text or ""]
    for child in elem:
        if child.tag == "apientry":
            parts.append("APIENTRY")
        elif child.tag not in skip_tags:
            parts.append(element_text(child))
        parts.append(child.tail or "")
    return "".join(parts)


def require_applies(req, apis):
    api = req.get("api")
    return api is None or api in apis


def commands_of(elem, apis):
    """Command names in the <require> blocks of a feature or extension, in registry order."""
    names = []
    for req in elem.findall("require"):
        if not require_applies(req, apis):
            continue
        names.extend(cmd.get("name") for cmd in req.findall("command"))
    return names


def c_string_sort_key(name):
    return name.encode("ascii")


class Registry:
    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        self.digest = hashlib.sha256(data).hexdigest()[:16]
        root = ET.fromstring(data)

        self.types = []
        self.type_names = set()
        for t in root.find("types").findall("type"):
            if t.get("name") == "khrplatform":
                continue
            if t.get("api") not in (None, "gl"):
                continue
            self.types.append(element_text(t).strip())
            if t.find("name") is not None:
                self.type_names.add(t.find("name").text)

        self.enums = {}
        order = []
        for group in root.findall("enums"):
            for e in group.findall("enum"):
                name, api = e.get("name"), e.get("api")
                if api not in (None, "gl") and name in self.enums:
                    continue
                if name in self.enums and api != "gl":
                    continue
                value = e.get("value") + {"u": "u", "ull": "ull"}.get(e.get("type"), "")
                if name not in self.enums:
                    order.append(name)
                self.enums[name] = value
        self.enum_order = order

        self.prototypes = {}
        for c in root.find("commands").findall("command"):
            proto = c.find("proto")
            name = proto.find("name").text
            ret = element_text(proto, skip_tags=("name",)).strip()
            params = [" ".join(element_text(p).split()) for p in c.findall("param")]
            self.prototypes[name] = (ret, params)

        self.features = {}
        for f in root.findall("feature"):
            api = f.get("api")
            self.features[f.get("name")] = (api, commands_of(f, (api,)))

        self.extensions = []
        for x in root.find("extensions").findall("extension"):
            supported = set(x.get("supported", "").split("|"))
            self.extensions.append((x.get("name"), supported, commands_of(x, APIS + ("glcore",))))


def build_tables(reg):
    desktop_versions = ["GL_VERSION_" + v for v in DESKTOP_VERSIONS]
    version_groups = {name: reg.features[name][1]
                      for name in desktop_versions + GLES1_VERSIONS + GLES2_VERSIONS}

    lists = {}
    for api in APIS:
        lists[api] = sorted((name for name, supported, _ in reg.extensions if api in supported),
                            key=c_string_sort_key)
    ext_commands = {name: cmds for name, _, cmds in reg.extensions}
    ext_groups = {api: [n for n in lists[api] if ext_commands[n]] for api in APIS}

    def names_of(versions, api):
        seen = set()
        for v in versions:
            seen.update(version_groups[v])
        for x in ext_groups[api]:
            seen.update(ext_commands[x])
        return seen

    desktop_names = names_of(desktop_versions, "gl")
    gles1_names = names_of(GLES1_VERSIONS, "gles1")
    gles2_names = names_of(GLES2_VERSIONS, "gles2")
    all_names = desktop_names | gles1_names | gles2_names
    for name in all_names:
        if name not in reg.prototypes:
            fail("command %s is required but has no prototype" % name)

    group_users = {}
    for api in APIS:
        for x in ext_groups[api]:
            group_users.setdefault(x, []).append(api)
    extension_groups = sorted(group_users, key=c_string_sort_key)
    flags_ext = sorted(set(lists["gl"]) | set(lists["gles1"]) | set(lists["gles2"]),
                       key=c_string_sort_key)

    def users(*apis):
        return sum(1 for u in group_users.values() if all(a in u for a in apis))

    def listed(*apis):
        return len(set.intersection(*(set(lists[a]) for a in apis)))

    counts = {
        "desktop extensions": len(lists["gl"]),
        "GL ES 1 extensions": len(lists["gles1"]),
        "GL ES 2 extensions": len(lists["gles2"]),
        "distinct commands": len(all_names),
        "extension flags": len(flags_ext),
        "version flags": len(desktop_versions) + len(GLES1_VERSIONS) + len(GLES2_VERSIONS),
        "desktop extension groups": len(ext_groups["gl"]),
        "desktop extension lookups": sum(len(ext_commands[x]) for x in ext_groups["gl"]),
        "desktop version lookups": sum(len(version_groups[v]) for v in desktop_versions),
        "desktop version names": sum(len(set(version_groups[v])) for v in desktop_versions),
        "desktop entry points": len(desktop_names),
        "GL ES 1 extension groups": len(ext_groups["gles1"]),
        "GL ES 1 extension lookups": sum(len(ext_commands[x]) for x in ext_groups["gles1"]),
        "GL ES 1 entry points": len(gles1_names),
        "GL ES 2 extension groups": len(ext_groups["gles2"]),
        "GL ES 2 extension lookups": sum(len(ext_commands[x]) for x in ext_groups["gles2"]),
        "GL ES 2 entry points": len(gles2_names),
        "extension groups shared by bindings": sum(1 for u in group_users.values() if len(u) > 1),
        "groups shared by desktop and GL ES 2": users("gl", "gles2"),
        "groups shared by desktop and GL ES 1": users("gl", "gles1"),
        "groups shared by GL ES 1 and GL ES 2": users("gles1", "gles2"),
        "groups shared by all three bindings": users("gl", "gles1", "gles2"),
        "extensions listed for desktop and GL ES 1": listed("gl", "gles1"),
        "extensions listed for desktop and GL ES 2": listed("gl", "gles2"),
        "extensions listed for GL ES 1 and GL ES 2": listed("gles1", "gles2"),
        "extensions listed for all three APIs": listed("gl", "gles1", "gles2"),
        "GL ES only commands": len(all_names - desktop_names),
        "commands only in GL ES 1": len(gles1_names - desktop_names - gles2_names),
        "commands only in GL ES 2": len(gles2_names - desktop_names - gles1_names),
        "commands in both GL ES APIs only": len((gles1_names & gles2_names) - desktop_names),
    }
    for key, want in EXPECTED.items():
        if counts[key] != want:
            fail("registry count differs: %s is %d, the binding expects %d"
                 % (key, counts[key], want))

    for name, want in EXPECTED_GROUP_SIZES.items():
        have = len(version_groups[name])
        if have != want:
            fail("registry count differs: group %s has %d lookups, the binding expects %d"
                 % (name, have, want))
    for name, (want, want_users) in EXPECTED_SHARED_GROUPS.items():
        have, have_users = len(ext_commands[name]), tuple(group_users.get(name, ()))
        if have != want or have_users != want_users:
            fail("registry differs: group %s has %d lookups for %s, the binding expects %d for %s"
                 % (name, have, "/".join(have_users), want, "/".join(want_users)))
    for name, u in group_users.items():
        if len(u) > 1 and name not in EXPECTED_SHARED_GROUPS \
                and len(ext_commands[name]) > SHARED_GROUP_SMALL:
            fail("registry differs: shared group %s has %d lookups, the binding expects at most %d"
                 % (name, len(ext_commands[name]), SHARED_GROUP_SMALL))
    # GL_KHR_debug binds both forms: the desktop commands, then their KHR-suffixed GL ES forms.
    debug = ext_commands["GL_KHR_debug"]
    if debug[11:] != [c + "KHR" for c in debug[:11]]:
        fail("registry differs: GL_KHR_debug is not 11 commands followed by their KHR forms")
    for api, ends in EXPECTED_LIST_ENDS.items():
        if (lists[api][0], lists[api][-1]) != ends:
            fail("registry differs: the %s extension list runs from %s to %s, the binding "
                 "expects %s to %s" % (api, lists[api][0], lists[api][-1], ends[0], ends[1]))
    for group, members in EXPECTED_MEMBERS.items():
        for name in members:
            if name not in version_groups[group]:
                fail("registry differs: %s is not in group %s" % (name, group))

    # Every group once: the version groups of the three APIs, then the extension groups, each
    # with the position of its lookups in the one array that holds them all.
    groups, first = [], 0
    for name, commands in [(v, version_groups[v]) for v in version_groups] + \
            [(x, ext_commands[x]) for x in extension_groups]:
        groups.append((name, first, commands))
        first += len(commands)

    return {
        "slots": first_use_order(version_groups, ext_commands, ext_groups, desktop_versions),
        "sorted_slots": sorted(all_names, key=c_string_sort_key),
        "flags": list(version_groups) + flags_ext,
        "groups": groups,
        "lookup_count": first,
        "version_groups": version_groups,
        "desktop_versions": desktop_versions,
        "lists": lists,
        "ext_commands": ext_commands,
        "ext_groups": ext_groups,
        "extension_groups": extension_groups,
        "flags_ext": flags_ext,
        "counts": counts,
    }


def first_use_order(version_groups, ext_commands, ext_groups, desktop_versions):
    """Slots in the order a binding first asks for them, the desktop binding's first, then the
    names only GL ES 1 and only GL ES 2 have: walking its groups, a binding then reads the names
    and writes the slots mostly in ascending order, as a plain list of lookups would."""
    order, seen = [], set()
    for versions, api in ((desktop_versions, "gl"), (GLES1_VERSIONS, "gles1"),
                          (GLES2_VERSIONS, "gles2")):
        for commands in [version_groups[v] for v in versions] + \
                [ext_commands[x] for x in ext_groups[api]]:
            for name in commands:
                if name not in seen:
                    seen.add(name)
                    order.append(name)
    return order


def header_line(reg, revision):
    rev = "revision %s, " % revision if revision else ""
    return ("// Generated by tools/gen_gl_binding.py from the Khronos registry gl.xml "
            "(%ssha256 %s). Do not edit: regenerate with cmake --build <build> --target gl_binding.\n"
            % (rev, reg.digest))


def write_api_header(reg, t, first_line):
    out = [first_line]
    out.append("""\
// Everything GL that the rest of the program sees: types, enumerants, and one slot per
// command, called by its registry name. Include it before any other GL, GLU or GLUT header.
#pragma once

#if defined(__gl_h_) || defined(__GL_H__) || defined(__gl_glext_h_)
#error "gl_binding.h must be included before GL/gl.h (or any header that includes it)"
#endif
// The platform's gl.h and glext.h would declare the same names as functions; GLU's and
// GLUT's headers include gl.h, so its guards are taken here and its types come from below.
#define __gl_h_
#define __GL_H__
#define __gl_glext_h_
#define __glext_h_
#define GL_GLEXT_LEGACY

#ifndef APIENTRY
#define APIENTRY
#endif
#ifndef APIENTRYP
#define APIENTRYP APIENTRY *
#endif
#ifndef GLAPIENTRY
#define GLAPIENTRY APIENTRY
#endif
#ifndef GLAPI
#define GLAPI extern
#endif

""")
    out.append(KHRONOS_TYPES)
    out.append("\n")
    for text in reg.types:
        out.append(text + "\n")
    out.append("\n// Enumerants.\n")
    width = max(len(n) for n in reg.enum_order)
    for name in reg.enum_order:
        out.append("#define %-*s %s\n" % (width, name, reg.enums[name]))

    out.append("""
// The entry-point table: one typed function pointer per command, null until a binding has
// bound it. The binding writes slot i at byte offset i * sizeof(void*), so the record holds
// function pointers and nothing else. What keeps this header cheap to compile: the slots come
// in parts of %d (a compiler checks each new member against those before it, which over one
// record of 3287 would cost more than all the rest); their types are written ::GLenum, so that
// they are looked up at namespace scope at once rather than in the part first; and they carry
// no APIENTRY, which is empty on every platform the binding runs on (it opens libGL.so).
struct GLSlots {
""" % SLOT_PART)
    for k, name in enumerate(t["slots"]):
        if k % SLOT_PART == 0:
            out.append("    struct {\n")
        ret, params = reg.prototypes[name]
        out.append("        %s (*%s)(%s);\n" % (qualified(reg, ret), name,
                                               ", ".join(qualified(reg, p) for p in params) or "void"))
        if k % SLOT_PART == SLOT_PART - 1 or k == len(t["slots"]) - 1:
            out.append("    } %s;\n" % slot_part(k))
    out.append("};\nextern GLSlots glslot;\n")

    out.append("""
// Version flags (1 when the context's version is at least the feature's), then extension flags
// (1 when the context reports the extension), each 0 or 1, one element each.
extern int glflag[%d];
""" % len(t["flags"]))
    width = max(len(f) for f in t["flags"]) + 4
    for k, f in enumerate(t["flags"]):
        out.append("#define %-*s glflag[%d]\n" % (width, "Has_" + f, k))
    out.append("""
// A caller's lookup for the bindings that take one: an entry point's address by its name, or
// null.
using EntryPointLookup = void* (*)(const char* name);
""")
    return "".join(out)


SLOT_PART = 64  # slots per part of GLSlots


def qualified(reg, text):
    """A prototype's text with the registry's type names written ::GLenum."""
    return re.sub(r"(?<![\w:])(\w+)",
                  lambda m: "::" + m.group(1) if m.group(1) in reg.type_names else m.group(1), text)


def slot_part(slot):
    return "p%d" % (slot // SLOT_PART)


def write_names_header(t, first_line):
    out = [first_line]
    out.append("""\
// Calls by registry name: glBegin(...) calls through the slot glslot.glBegin.
#pragma once

#include "gl_api.h"

""")
    width = max(len(n) for n in t["sorted_slots"])
    part = {name: slot_part(i) for i, name in enumerate(t["slots"])}
    for name in t["sorted_slots"]:
        out.append("#define %-*s glslot.%s.%s\n" % (width, name, part[name], name))
    return "".join(out)


def write_tables_header(t, first_line):
    c = t["counts"]
    return first_line + """\
// The binding's tables as records with pointers, for its tests and benchmarks: names, the
// addresses of the slots and flags, the binders. The binding itself walks gl_data.h's tables;
// these are only linked into programs that use them. Internal to the binding.
#pragma once

#include "gl_api.h"
#include "gl_data.h"

#include <cstdint>

namespace gltables {

constexpr int SlotCount = %d;
constexpr int FlagCount = %d;
constexpr int GroupCount = %d;
constexpr int LookupCount = %d;
constexpr int DesktopVersionCount = %d;
constexpr int GLES1VersionCount = %d;
constexpr int GLES2VersionCount = %d;
constexpr int DesktopExtensionCount = %d;
constexpr int GLES1ExtensionCount = %d;
constexpr int GLES2ExtensionCount = %d;
constexpr int DesktopExtensionGroupCount = %d;
constexpr int GLES1ExtensionGroupCount = %d;
constexpr int GLES2ExtensionGroupCount = %d;

using Binder = void (*)(EntryPointLookup lookup);

// A version or extension flag, by its registry name (without Has_).
struct Flag {
    const char* name;
    int* value;
};

// A group of entry points, bound in order when *flag is 1. Its lookups are the slots
// GroupLookups[first] to GroupLookups[first + count - 1].
struct Group {
    int first;
    int count;
    const char* name;
    int* flag;
    Binder bind;
};

// A version a binding knows: its number, the flag it sets and the binder of its group.
struct Version {
    int major;
    int minor;
    int* flag;
    Binder bind;
};

// One extension of a binding's list, with the flag it sets.
struct Extension {
    const char* name;
    int* flag;
};

// What one binding walks: its versions in ascending order (the last is the highest it knows),
// its extension list and the binders of the extensions of that list that have entry points,
// both in ascending byte order of the name.
struct Api {
    const Version* versions;
    int versionCount;
    const Extension* extensions;
    int extensionCount;
    const Binder* binders;
    int binderCount;
};

extern const char* const SlotNames[SlotCount];  // ascending byte order
extern void* const SlotAddresses[SlotCount];    // &glslot.<name>, in the order of SlotNames
extern const Flag Flags[FlagCount];             // version flags, then extension flags by name
extern const std::uint16_t GroupLookups[LookupCount];  // indices into SlotNames
extern const Group Groups[GroupCount];  // version groups, then extension groups by name

extern const Version DesktopVersions[DesktopVersionCount];  // 1.0 to 4.6
extern const Version GLES1Versions[GLES1VersionCount];      // 1.0
extern const Version GLES2Versions[GLES2VersionCount];      // 2.0 to 3.2

extern const Extension DesktopExtensions[DesktopExtensionCount];
extern const Extension GLES1Extensions[GLES1ExtensionCount];
extern const Extension GLES2Extensions[GLES2ExtensionCount];

extern const Binder DesktopExtensionBinders[DesktopExtensionGroupCount];
extern const Binder GLES1ExtensionBinders[GLES1ExtensionGroupCount];
extern const Binder GLES2ExtensionBinders[GLES2ExtensionGroupCount];

extern const Api DesktopApi;
extern const Api GLES1Api;
extern const Api GLES2Api;

}  // namespace gltables
""" % (len(t["slots"]), len(t["flags"]), len(t["groups"]), t["lookup_count"],
       len(t["desktop_versions"]), len(GLES1_VERSIONS), len(GLES2_VERSIONS),
       c["desktop extensions"], c["GL ES 1 extensions"], c["GL ES 2 extensions"],
       c["desktop extension groups"], c["GL ES 1 extension groups"], c["GL ES 2 extension groups"])


def version_numbers(feature):
    digits = feature.rsplit("_", 2)
    return int(digits[-2]), int(digits[-1])


def rows(cells_per_row, widths=None):
    """Table rows of C initialisers, each column padded to its widest cell."""
    if widths is None:
        widths = [max(len(r[i]) for r in cells_per_row) for i in range(len(cells_per_row[0]))]
    out = []
    for r in cells_per_row:
        cells = [cell.ljust(w) if i < len(r) - 1 else cell for i, (cell, w) in
                 enumerate(zip(r, widths))]
        out.append("    {" + " ".join(cells) + "},\n")
    return "".join(out)


def write_tables_source(t, first_line):
    slots = t["sorted_slots"]
    out = [first_line]
    out.append('#include "gl_tables.h"\n\nnamespace gltables {\n\n')
    out.append("const char* const SlotNames[SlotCount] = {\n")
    out.extend('    "%s",\n' % name for name in slots)
    out.append("};\n\n")
    out.append("void* const SlotAddresses[SlotCount] = {\n")
    part = {name: slot_part(i) for i, name in enumerate(t["slots"])}
    out.extend("    &glslot.%s.%s,\n" % (part[name], name) for name in slots)
    out.append("};\n\n")
    out.append("const Flag Flags[FlagCount] = {\n")
    out.append(rows([['"%s",' % f, "&Has_%s" % f] for f in t["flags"]]))
    out.append("};\n\n")

    index = {name: i for i, name in enumerate(slots)}
    out.append("const std::uint16_t GroupLookups[LookupCount] = {\n")
    out.append(group_lookups(t, index))
    out.append("};\n\n")

    out.append("const Group Groups[GroupCount] = {\n")
    out.append("    // first, count, name, flag, binder\n")
    out.append("".join("    {%5d, %3d, \"%s\", &Has_%s, &Bind_%s},\n"
                       % (first, len(commands), name, name, name)
                       for name, first, commands in t["groups"]))
    out.append("};\n\n")

    for table, versions in (("Desktop", t["desktop_versions"]), ("GLES1", GLES1_VERSIONS),
                            ("GLES2", GLES2_VERSIONS)):
        out.append("const Version %sVersions[%sVersionCount] = {\n" % (table, table))
        out.append(rows([["%d," % version_numbers(v)[0], "%d," % version_numbers(v)[1],
                          "&Has_%s," % v, "&Bind_%s" % v] for v in versions]))
        out.append("};\n")
    out.append("\n")

    for api, table in (("gl", "Desktop"), ("gles1", "GLES1"), ("gles2", "GLES2")):
        out.append("const Extension %sExtensions[%sExtensionCount] = {\n" % (table, table))
        out.append(rows([['"%s",' % x, "&Has_%s" % x] for x in t["lists"][api]]))
        out.append("};\n")
        out.append("const Binder %sExtensionBinders[%sExtensionGroupCount] = {\n" % (table, table))
        out.extend("    &Bind_%s,\n" % x for x in t["ext_groups"][api])
        out.append("};\n\n")

    for table in ("Desktop", "GLES1", "GLES2"):
        out.append("const Api %sApi = {%sVersions, %sVersionCount, %sExtensions, %sExtensionCount,\n"
                   "%s%sExtensionBinders, %sExtensionGroupCount};\n"
                   % ((table,) * 5 + (" " * (len(table) + 17),) + (table,) * 2))
    out.append("\n}  // namespace gltables\n")
    return "".join(out)


def group_lookups(t, index):
    """The body of a GroupLookups table: each group's slots under its name, 16 to a line."""
    out = []
    for name, first, commands in t["groups"]:
        out.append("    // %s\n" % name)
        cells = ["%4d," % index[c] for c in commands]
        for i in range(0, len(cells), 16):
            out.append("    " + " ".join(cells[i:i + 16]) + "\n")
    return "".join(out)


def name_hash(name):
    """NameHash of gl_data.h: the name's bytes taken eight at a time, little-endian."""
    data, mask = name.encode("ascii"), (1 << 64) - 1
    h = 0x9E3779B97F4A7C15 ^ len(data)
    for i in range(0, len(data), 8):
        h = ((h ^ int.from_bytes(data[i:i + 8], "little")) * 0xFF51AFD7ED558CCD) & mask
        h ^= h >> 32
    return h & 0xFFFFFFFF


API_BITS = {"gl": 1, "gles1": 2, "gles2": 4}
API_TABLES = (("gl", "Desktop"), ("gles1", "GLES1"), ("gles2", "GLES2"))


def data_layout(t):
    """The relocation-free tables: every name an offset into one block, the rest indices."""
    slots, flags = t["slots"], t["flags"]
    slot_index = {name: i for i, name in enumerate(slots)}
    flag_index = {name: i for i, name in enumerate(flags)}
    group_index = {name: i for i, (name, _, _) in enumerate(t["groups"])}
    names, offsets, size = [], {}, 0
    for kind, items in (("slot", slots), ("flag", flags)):
        for name in items:
            offsets[(kind, name)] = size
            names.append(name)
            size += len(name) + 1
    versions = {"gl": t["desktop_versions"], "gles1": GLES1_VERSIONS, "gles2": GLES2_VERSIONS}
    apis, version_rows, extension_rows, group_rows = {}, [], [], []
    for api, _ in API_TABLES:
        apis[api] = (len(version_rows), len(versions[api]), len(extension_rows),
                     len(t["lists"][api]), len(group_rows), len(t["ext_groups"][api]))
        version_rows += [(v,) + version_numbers(v) for v in versions[api]]
        extension_rows += t["lists"][api]
        group_rows += t["ext_groups"][api]
    listed = {f: sum(bit for api, bit in API_BITS.items() if f in t["lists"][api])
              for f in t["flags_ext"]}
    buckets = [0] * EXTENSION_HASH_SIZE
    for name in t["flags_ext"]:
        if " " in name or not name:
            fail("extension name %r cannot be told apart in GL_EXTENSIONS" % name)
        b = name_hash(name) % EXTENSION_HASH_SIZE
        while buckets[b]:
            b = (b + 1) % EXTENSION_HASH_SIZE
        buckets[b] = flag_index[name] + 1
    # The tables hold these as 16-bit numbers.
    for what, count in (("slots", len(slots)), ("flags", len(flags)), ("lookups", t["lookup_count"]),
                        ("groups", len(t["groups"]))):
        if count > 0xFFFF:
            fail("%d %s do not fit the tables' 16-bit indices" % (count, what))
    return {"slot_index": slot_index, "flag_index": flag_index, "group_index": group_index,
            "names": names, "offsets": offsets, "name_bytes": size + 1, "apis": apis,
            "versions": version_rows, "extensions": extension_rows, "groups": group_rows,
            "listed": listed, "buckets": buckets}


EXTENSION_HASH_SIZE = 2048  # a power of two, over twice the 843 extension names


def write_data_header(t, d, first_line):
    apis = "".join("inline constexpr Api %sApi = {%s, %d};\n"
                   % (table, ", ".join("%d" % n for n in d["apis"][api]), API_BITS[api])
                   for api, table in API_TABLES)
    return first_line + """// The tables the binding walks, free of load-time relocations: every name is an offset into
// Names, every slot, flag and group an index, so that nothing in them is a pointer the
// dynamic loader would have to adjust. Internal to the binding.
#pragma once

#include "gl_api.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace gldata {

constexpr int SlotCount = %d;
constexpr int FlagCount = %d;
constexpr int GroupCount = %d;
constexpr int LookupCount = %d;
constexpr int NameBytes = %d;
constexpr int VersionRowCount = %d;
constexpr int ExtensionRowCount = %d;
constexpr int GroupRowCount = %d;
constexpr int ExtensionHashSize = %d;
constexpr int GetStringSlot = %d;  // glGetString, which every binding binds first

// A group of entry points: the slots GroupLookups[first] to GroupLookups[first + count - 1],
// bound in that order when glflag[flag] is 1.
struct Group {
    std::uint16_t first;
    std::uint16_t count;
    std::uint16_t flag;
};

// A version a binding knows: its number, its flag and its group.
struct Version {
    std::uint8_t major;
    std::uint8_t minor;
    std::uint16_t flag;
    std::uint16_t group;
};

// What one binding walks, as spans of Versions, Extensions and ExtensionGroups: its versions
// in ascending order (the last is the highest it knows), the flags of its extension list and
// the groups of those of its extensions that have entry points, both in ascending byte order
// of the name. bit marks its extensions in ExtensionApis.
struct Api {
    std::uint16_t firstVersion;
    std::uint16_t versionCount;
    std::uint16_t firstExtension;
    std::uint16_t extensionCount;
    std::uint16_t firstGroup;
    std::uint16_t groupCount;
    std::uint8_t bit;
};

extern const char Names[NameBytes];                    // every name below, each NUL-terminated
extern const std::uint32_t SlotNames[SlotCount];       // by slot: offset of its name in Names
extern const std::uint32_t FlagNames[FlagCount];       // by flag: its name without Has_
extern const std::uint16_t GroupLookups[LookupCount];  // slots
extern const Group Groups[GroupCount];  // version groups, then extension groups by name
extern const Version Versions[VersionRowCount];
extern const std::uint16_t Extensions[ExtensionRowCount];  // flags
extern const std::uint16_t ExtensionGroups[GroupRowCount];  // groups
extern const std::uint8_t ExtensionApis[FlagCount];  // by flag: the bits of the lists naming it
// Extension flags by the hash of their names, 1 + the flag, 0 for an empty bucket. A name is
// found by probing from NameHash %% ExtensionHashSize upwards until an empty bucket.
extern const std::uint16_t ExtensionHash[ExtensionHashSize];

%s
// The hash ExtensionHash was built with: the name's bytes eight at a time, little-endian, each
// word mixed in by a multiply, so that a name costs a few steps rather than one per byte.
constexpr std::uint64_t Byte(const char* bytes, int k) {
    return std::uint64_t(static_cast<unsigned char>(bytes[k])) << (8 * k);
}

constexpr std::uint32_t NameHash(const char* name, std::size_t length) {
    std::uint64_t hash = 0x9E3779B97F4A7C15u ^ length;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        // Written out, so that the compiler reads the eight bytes with one load.
        const char* b = name + i;
        const std::uint64_t word = Byte(b, 0) | Byte(b, 1) | Byte(b, 2) | Byte(b, 3) |
                                   Byte(b, 4) | Byte(b, 5) | Byte(b, 6) | Byte(b, 7);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDu;
        hash ^= hash >> 32;
    }
    if (i < length) {
        std::uint64_t word = 0;
        for (int k = 0; i + k < length; ++k) word |= Byte(name + i, k);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDu;
        hash ^= hash >> 32;
    }
    return static_cast<std::uint32_t>(hash);
}

// Returns at once when the group's flag is 0; else sets each of its slots, in order, to
// lookup's answer for the slot's name, a null answer included. A template, so that a binding
// whose lookup the compiler can see gets it inlined into the loop.
template <class Lookup>
inline void BindGroupWith(int group, Lookup lookup) {
    const Group& g = Groups[group];
    if (!glflag[g.flag]) return;
    // GLSlots is one function pointer per slot, in slot order; copy the address's bytes in.
    unsigned char* const slots = reinterpret_cast<unsigned char*>(&glslot);
    for (int i = g.first; i < g.first + g.count; ++i) {
        const int slot = GroupLookups[i];
        void* address = lookup(Names + SlotNames[slot]);
        std::memcpy(slots + slot * sizeof address, &address, sizeof address);
    }
}

// BindGroupWith for a lookup that comes as a function pointer. Defined with the hand-written
// binding, so that the binders below call one copy of the loop rather than inline their own.
void BindGroup(int group, EntryPointLookup lookup);

}  // namespace gldata

// The group binders, one per group, each BindGroup for its own group: the bindings' steps by
// name. Here rather than in gl_api.h, since only the binding and its tests call them.
%s
""" % (len(t["slots"]), len(t["flags"]), len(t["groups"]), t["lookup_count"], d["name_bytes"],
       len(d["versions"]), len(d["extensions"]), len(d["groups"]), EXTENSION_HASH_SIZE,
       d["slot_index"]["glGetString"], apis,
       "".join("void Bind_%s(EntryPointLookup lookup);\n" % name for name, _, _ in t["groups"]))


def number_rows(values, per_line, width):
    return "".join("    " + " ".join("%*d," % (width, v) for v in values[i:i + per_line]) + "\n"
                   for i in range(0, len(values), per_line))


def write_data_source(t, d, first_line):
    out = [first_line]
    out.append('#include "gl_data.h"\n\n')
    out.append("GLSlots glslot = {};\n")
    out.append("int glflag[gldata::FlagCount] = {};\n\n")
    out.append("static_assert(sizeof(GLSlots) == gldata::SlotCount * sizeof(void*),\n"
               "              \"GLSlots holds one function pointer per slot and nothing else\");\n\n")
    out.append("namespace gldata {\n\n")
    out.append("const char Names[NameBytes] =\n")
    out.extend('    "%s\\0"\n' % name for name in d["names"])
    out.append("    ;\n\n")
    for table, kind, items in (("SlotNames", "slot", t["slots"]), ("FlagNames", "flag", t["flags"])):
        out.append("const std::uint32_t %s[%s] = {\n" % (table, "SlotCount" if kind == "slot"
                                                        else "FlagCount"))
        out.append(number_rows([d["offsets"][(kind, n)] for n in items], 12, 6))
        out.append("};\n\n")
    out.append("const std::uint16_t GroupLookups[LookupCount] = {\n")
    out.append(group_lookups(t, d["slot_index"]))
    out.append("};\n\n")
    out.append("const Group Groups[GroupCount] = {\n")
    out.append("    // first, count, flag\n")
    width = max(len(name) for name, _, _ in t["groups"])
    out.extend("    {%5d, %3d, %3d},  // %s\n" % (first, len(commands), d["flag_index"][name], name)
               for name, first, commands in t["groups"])
    out.append("};\n\n")
    out.append("const Version Versions[VersionRowCount] = {\n")
    out.append("    // major, minor, flag, group\n")
    out.extend("    {%d, %d, %2d, %2d},  // %s\n" % (major, minor, d["flag_index"][v],
                                                    d["group_index"][v], v)
               for v, major, minor in d["versions"])
    out.append("};\n\n")
    out.append("// Desktop, GL ES 1, GL ES 2: each list in ascending byte order of the name.\n")
    out.append("const std::uint16_t Extensions[ExtensionRowCount] = {\n")
    out.append(number_rows([d["flag_index"][x] for x in d["extensions"]], 16, 3))
    out.append("};\n\n")
    out.append("const std::uint16_t ExtensionGroups[GroupRowCount] = {\n")
    out.append(number_rows([d["group_index"][x] for x in d["groups"]], 16, 3))
    out.append("};\n\n")
    out.append("const std::uint8_t ExtensionApis[FlagCount] = {\n")
    out.append(number_rows([d["listed"].get(f, 0) for f in t["flags"]], 24, 1))
    out.append("};\n\n")
    out.append("const std::uint16_t ExtensionHash[ExtensionHashSize] = {\n")
    out.append(number_rows(d["buckets"], 16, 3))
    out.append("};\n\n")
    out.append("""\
}  // namespace gldata

""")
    for k, (name, _, _) in enumerate(t["groups"]):
        out.append("void Bind_%s(EntryPointLookup lookup) %s{ gldata::BindGroup(%d, lookup); }\n"
                   % (name, " " * (width - len(name)), k))
    return "".join(out)


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    args = argv[1:]
    revision = ""
    if "--revision" in args:
        i = args.index("--revision")
        revision = args[i + 1]
        del args[i:i + 2]
    if len(args) != 2:
        fail("usage: gen_gl_binding.py GL_XML OUT_DIR [--revision TEXT]")
    xml_path, out_dir = args
    reg = Registry(xml_path)
    t = build_tables(reg)
    first = header_line(reg, revision)
    os.makedirs(out_dir, exist_ok=True)
    write_if_changed(os.path.join(out_dir, "gl_api.h"), write_api_header(reg, t, first))
    write_if_changed(os.path.join(out_dir, "gl_names.h"), write_names_header(t, first))
    d = data_layout(t)
    write_if_changed(os.path.join(out_dir, "gl_data.h"), write_data_header(t, d, first))
    write_if_changed(os.path.join(out_dir, "gl_data.cpp"), write_data_source(t, d, first))
    write_if_changed(os.path.join(out_dir, "gl_tables.h"), write_tables_header(t, first))
    write_if_changed(os.path.join(out_dir, "gl_tables.cpp"), write_tables_source(t, first))
    c = t["counts"]
    print("gen_gl_binding: %d slots, %d version flags, %d extension flags; "
          "desktop %d versions (%d lookups), %d extensions, %d groups (%d lookups), %d entry points; "
          "GL ES 1 %d extensions, %d groups (%d lookups), %d entry points; "
          "GL ES 2 %d extensions, %d groups (%d lookups), %d entry points; %d shared groups"
          % (c["distinct commands"], c["version flags"], c["extension flags"],
             len(t["desktop_versions"]), c["desktop version lookups"], c["desktop extensions"],
             c["desktop extension groups"], c["desktop extension lookups"],
             c["desktop entry points"], c["GL ES 1 extensions"], c["GL ES 1 extension groups"],
             c["GL ES 1 extension lookups"], c["GL ES 1 entry points"], c["GL ES 2 extensions"],
             c["GL ES 2 extension groups"], c["GL ES 2 extension lookups"],
             c["GL ES 2 entry points"], c["extension groups shared by bindings"]))
    print("gen_gl_binding: shared groups: %d desktop and GL ES 2, %d desktop and GL ES 1, "
          "%d GL ES 1 and 2, %d all three; %d GL ES only commands: %d GL ES 1, %d GL ES 2, "
          "%d both" % (c["groups shared by desktop and GL ES 2"],
                       c["groups shared by desktop and GL ES 1"],
                       c["groups shared by GL ES 1 and GL ES 2"],
                       c["groups shared by all three bindings"], c["GL ES only commands"],
                       c["commands only in GL ES 1"], c["commands only in GL ES 2"],
                       c["commands in both GL ES APIs only"]))


if __name__ == "__main__":
    main(sys.argv)
