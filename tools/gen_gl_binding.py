#!/usr/bin/env python3
"""Generates the GL binding's tables from the Khronos OpenGL registry (gl.xml).

Usage: gen_gl_binding.py GL_XML OUT_DIR [--revision TEXT] [--expected FILE] [--update-expected]

Writes into OUT_DIR:
  gl_api.h      types, enumerants, the slot table (one typed member per command), the flags,
                the bindings through a caller's lookup
  gl_slots_c.h  the slot table as C spells it, which gl_api.h includes in a C compile
  gl_names.h    the macros that call each slot by its registry name
  gl_data.h     the tables the binding walks: names as offsets into one string block, slots,
  gl_data.cpp   flags and groups as indices, so that they need no load-time relocation; the
                slot table, the flags, the loop that binds a group (BindGroupWith), the group
                binders that call it and the bindings through a caller's lookup
  gl_tables.h   the same tables as records with pointers (names, slot addresses, flags,
  gl_tables.cpp binders), for the tests and benchmarks; a program that only binds never links
                them

BINDINGS says which bindings there are; everything per binding is generated from it. The
registry revision is checked against the counts in FILE (gl_binding_expected.json beside this
script by default); when one differs the build stops with a message naming it.
--update-expected writes the registry's counts into FILE instead. Output is deterministic: the
same registry gives the same bytes.
"""

import argparse
import collections
import copy
import itertools
import json
import os
import sys

from gl_binding_data import (data_layout, group_lookups, lookup_binding, name_hash,  # noqa: F401
                             write_data_header, write_data_source)
from gl_registry import APIS, GeneratorError, Registry, c_string_sort_key, fail, version_numbers

# One binding: name (of its tables, gldata::<name>Api), registry API, versions (registry
# features, ascending), label (how counts and messages name it) and entry (its binding through
# a caller's lookup is Bind<entry>EntryPointsWithLookup). The first is the desktop binding,
# the one BindGLEntryPoints runs.
Binding = collections.namedtuple("Binding", "name api versions label entry")

BINDINGS = (
    Binding("Desktop", "gl",
            tuple("GL_VERSION_" + v for v in (
                "1_0", "1_1", "1_2", "1_3", "1_4", "1_5", "2_0", "2_1", "3_0", "3_1", "3_2",
                "3_3", "4_0", "4_1", "4_2", "4_3", "4_4", "4_5", "4_6")),
            "desktop", "GL"),
    Binding("GLES1", "gles1", ("GL_VERSION_ES_CM_1_0",), "GL ES 1", "GLES1"),
    Binding("GLES2", "gles2",
            ("GL_ES_VERSION_2_0", "GL_ES_VERSION_3_0", "GL_ES_VERSION_3_1", "GL_ES_VERSION_3_2"),
            "GL ES 2", "GLES2"),
)

EXPECTED_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                             "gl_binding_expected.json")

# The compiler's own names for the fixed-width types (GCC and Clang), which <stdint.h> uses too:
# the header includes nothing. Pointer-sized types follow the target (long long on 64-bit
# Windows, where long has 32 bits).
KHRONOS_TYPES = """\
typedef __INT8_TYPE__ khronos_int8_t;
typedef __UINT8_TYPE__ khronos_uint8_t;
typedef __INT16_TYPE__ khronos_int16_t;
typedef __UINT16_TYPE__ khronos_uint16_t;
typedef __INT32_TYPE__ khronos_int32_t;
typedef __UINT32_TYPE__ khronos_uint32_t;
typedef __INT64_TYPE__ khronos_int64_t;
typedef __UINT64_TYPE__ khronos_uint64_t;
typedef __INTPTR_TYPE__ khronos_intptr_t;
typedef __INTPTR_TYPE__ khronos_ssize_t;
typedef float khronos_float_t;
"""


# ---- Counting: what the registry holds for each binding ----

def collect(reg, bindings=BINDINGS):
    """The groups and lists of every binding, as the registry gives them."""
    for b in bindings:
        for v in b.versions:
            if v not in reg.features:
                fail("the registry has no feature %s, a version of the %s binding" % (v, b.label))
    version_groups = {v: reg.features[v][1] for b in bindings for v in b.versions}
    lists = {b.api: sorted((name for name, supported, _ in reg.extensions if b.api in supported),
                           key=c_string_sort_key)
             for b in bindings}
    ext_commands = {name: cmds for name, _, cmds in reg.extensions}
    ext_groups = {api: [n for n in lists[api] if ext_commands[n]] for api in lists}

    names = {}
    for b in bindings:
        seen = set()
        for v in b.versions:
            seen.update(version_groups[v])
        for x in ext_groups[b.api]:
            seen.update(ext_commands[x])
        names[b.api] = seen

    group_users = {}
    for b in bindings:
        for x in ext_groups[b.api]:
            group_users.setdefault(x, []).append(b.api)
    return {
        "bindings": bindings,
        "version_groups": version_groups,
        "lists": lists,
        "ext_commands": ext_commands,
        "ext_groups": ext_groups,
        "names": names,
        "all_names": set().union(*names.values()),
        "group_users": group_users,
        "extension_groups": sorted(group_users, key=c_string_sort_key),
        "flags_ext": sorted(set().union(*(set(v) for v in lists.values())),
                            key=c_string_sort_key),
    }


def count(m):
    """The counts the expected file pins, by name."""
    bindings, lists, names = m["bindings"], m["lists"], m["names"]
    groups, ext_commands = m["ext_groups"], m["ext_commands"]
    c = {
        "distinct commands": len(m["all_names"]),
        "extension flags": len(m["flags_ext"]),
        "version flags": sum(len(b.versions) for b in bindings),
        "extension groups shared by bindings":
            sum(1 for u in m["group_users"].values() if len(u) > 1),
    }
    for b in bindings:
        versions = [m["version_groups"][v] for v in b.versions]
        c.update({
            "%s extensions" % b.label: len(lists[b.api]),
            "%s extension groups" % b.label: len(groups[b.api]),
            "%s extension lookups" % b.label: sum(len(ext_commands[x]) for x in groups[b.api]),
            "%s version lookups" % b.label: sum(len(g) for g in versions),
            "%s version names" % b.label: sum(len(set(g)) for g in versions),  # within each group
            "%s entry points" % b.label: len(names[b.api]),
        })
    desktop = bindings[0]
    c["commands not in %s" % desktop.label] = len(m["all_names"] - names[desktop.api])
    for k in range(1, len(bindings) + 1):
        for subset in itertools.combinations(bindings, k):
            apis = [b.api for b in subset]
            others = set().union(*(names[b.api] for b in bindings if b not in subset))
            common = set.intersection(*(names[a] for a in apis)) - others
            if k == 1:
                c["commands only in %s" % subset[0].label] = len(common)
                continue
            what = "all bindings" if k == len(bindings) else \
                " and ".join(b.label for b in subset)
            if k < len(bindings):
                c["commands in %s only" % what] = len(common)
            c["groups shared by %s" % what] = \
                sum(1 for u in m["group_users"].values() if all(a in u for a in apis))
            c["extensions listed for %s" % what] = \
                len(set.intersection(*(set(lists[a]) for a in apis)))
    return c


def expected_of(m, old):
    """The expected file's content for this registry: its counts as they are now. What the
    hand-written binding needs of the registry (members, suffixed halves, the size under which
    shared groups go unnamed) is a requirement rather than a count, and stays as it was."""
    small = old.get("other shared groups at most", 0)
    users, ext_commands = m["group_users"], m["ext_commands"]
    return {
        "counts": count(m),
        "version group lookups": {v: len(g) for v, g in m["version_groups"].items()},
        "largest shared groups": {
            x: [len(ext_commands[x]), users[x]]
            for x in sorted((x for x, u in users.items()
                             if len(u) > 1 and len(ext_commands[x]) > small),
                            key=lambda x: (-len(ext_commands[x]), c_string_sort_key(x)))},
        "other shared groups at most": small,
        "list ends": {api: [names[0], names[-1]] for api, names in m["lists"].items() if names},
        "members": copy.deepcopy(old.get("members", {})),
        "suffixed halves": copy.deepcopy(old.get("suffixed halves", {})),
    }


# ---- Validation: the registry is the revision the binding expects ----

def validate(reg, m, expected):
    for name in sorted(m["all_names"]):
        if name not in reg.prototypes:
            fail("command %s is required but has no prototype" % name)
    have = count(m)
    for key, want in expected["counts"].items():
        if have.get(key) != want:
            fail("registry count differs: %s is %s, the binding expects %d"
                 % (key, have.get(key, "missing"), want))
    for name, want in expected["version group lookups"].items():
        group = m["version_groups"].get(name)
        if group is None or len(group) != want:
            fail("registry count differs: group %s has %s lookups, the binding expects %d"
                 % (name, "no" if group is None else len(group), want))
    users, ext_commands = m["group_users"], m["ext_commands"]
    largest = expected["largest shared groups"]
    for name, (want, want_users) in largest.items():
        have_count, have_users = len(ext_commands.get(name, ())), users.get(name, [])
        if have_count != want or have_users != want_users:
            fail("registry differs: group %s has %d lookups for %s, the binding expects %d for %s"
                 % (name, have_count, "/".join(have_users), want, "/".join(want_users)))
    small = expected["other shared groups at most"]
    for name, u in users.items():
        if len(u) > 1 and name not in largest and len(ext_commands[name]) > small:
            fail("registry differs: shared group %s has %d lookups, the binding expects at most %d"
                 % (name, len(ext_commands[name]), small))
    for name, suffix in expected["suffixed halves"].items():
        # Such a group binds both forms: its commands, then the same commands suffixed.
        cmds = ext_commands.get(name, [])
        half = len(cmds) // 2
        if not cmds or len(cmds) % 2 or cmds[half:] != [c + suffix for c in cmds[:half]]:
            fail("registry differs: %s is not %d commands followed by their %s forms"
                 % (name, half, suffix))
    for api, ends in expected["list ends"].items():
        names = m["lists"].get(api) or ["(none)"]
        if [names[0], names[-1]] != ends:
            fail("registry differs: the %s extension list runs from %s to %s, the binding "
                 "expects %s to %s" % (api, names[0], names[-1], ends[0], ends[1]))
    for group, members in expected["members"].items():
        for name in members:
            if name not in m["version_groups"].get(group, ()):
                fail("registry differs: %s is not in group %s" % (name, group))


# ---- Layout: slots, flags and groups in the order the generated tables hold them ----

def layout(m):
    # Every group once: the version groups of every binding, then the extension groups, each
    # with the position of its lookups in the one array that holds them all.
    groups, first = [], 0
    for name, commands in [(v, m["version_groups"][v]) for v in m["version_groups"]] + \
            [(x, m["ext_commands"][x]) for x in m["extension_groups"]]:
        groups.append((name, first, commands))
        first += len(commands)
    t = dict(m)
    t.update({
        "slots": first_use_order(m),
        "sorted_slots": sorted(m["all_names"], key=c_string_sort_key),
        "flags": list(m["version_groups"]) + m["flags_ext"],
        "groups": groups,
        "lookup_count": first,
    })
    return t


def build_tables(reg, expected, bindings=BINDINGS):
    m = collect(reg, bindings)
    validate(reg, m, expected)
    return layout(m)


def first_use_order(m):
    """Slots in the order a binding first asks for them, the desktop binding's first, then the
    names only the later bindings have: walking its groups, a binding then reads the names and
    writes the slots mostly in ascending order, as a plain list of lookups would."""
    order, seen = [], set()
    for b in m["bindings"]:
        for commands in [m["version_groups"][v] for v in b.versions] + \
                [m["ext_commands"][x] for x in m["ext_groups"][b.api]]:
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
#elif defined(__gles1_gl_h_) || defined(__gles2_gl2_h_) || defined(__gles2_gl3_h_) || \\
    defined(__gles2_gl31_h_) || defined(__gles2_gl32_h_)
#error "gl_binding.h must be included before GLES/gl.h, GLES2/gl2.h and GLES3/gl3.h"
#endif
// The platform's gl.h and glext.h would declare the same names as functions; GLU's and
// GLUT's headers include gl.h, so its guards are taken here and its types come from below.
// The GL ES headers likewise: everything they declare is here. Each guard is defined as its
// header defines it, so that the headers included first give the error above and nothing more.
#define __gl_h_
#define __GL_H__
#define __gl_glext_h_ 1
#define __glext_h_
#define GL_GLEXT_LEGACY
#define __gles1_gl_h_ 1
#define __gles1_glext_h_ 1
#define __gles2_gl2_h_ 1
#define __gles2_gl2ext_h_ 1
#define __gles2_gl3_h_ 1
#define __gles2_gl31_h_ 1
#define __gles2_gl32_h_ 1

// On Windows, GL is called with the convention of the system's API (__stdcall on 32-bit x86),
// spelled as <windows.h> spells it, so that including it later redefines nothing; GLU's
// header takes CALLBACK from there too.
#if defined(_WIN32) && !defined(APIENTRY)
#ifndef WINAPI
#if defined(_ARM_)
#define WINAPI
#else
#define WINAPI __stdcall
#endif
#endif
#define APIENTRY WINAPI
#endif
#if defined(_WIN32) && !defined(CALLBACK)
#if defined(_ARM_)
#define CALLBACK
#else
#define CALLBACK __stdcall
#endif
#endif
// The Windows gl.h gives GLU's header wchar_t (by <stddef.h>), which C has not built in.
#if defined(_WIN32) && !defined(__cplusplus)
#include <stddef.h>
#endif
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

    out.append(version_macros(t))
    out.append(pointer_types(reg, t))
    out.append("""
// The entry-point table: one typed function pointer per command, null until a binding has
// bound it. The binding writes slot i at byte offset i * sizeof(void*), so the record holds
// function pointers and nothing else. What keeps this header cheap to compile: each slot's
// type is its pointer type above, so that a prototype is read once; the slots come in parts of
// %d (a compiler checks each new member against those before it, which over one record of
// 3287 would cost more than all the rest); and in C++ the types are written ::PFN...PROC, so
// that they are looked up at namespace scope at once rather than in the part first, which C
// cannot spell (its record is the same one in gl_slots_c.h). Outside the extern "C" block,
// where a C++ compiler checks each member's type again.
#ifdef __cplusplus
""" % SLOT_PART)
    out.append(slot_record(t, "::"))
    out.append("""#else
#include "gl_slots_c.h"
#endif

#ifdef __cplusplus
extern "C" {
#endif
extern struct GLSlots glslot;
""")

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
// null. EntryPointFunctionLookup is the same lookup answering with a function pointer, as
// eglGetProcAddress, glfwGetProcAddress and SDL_GL_GetProcAddress do.
typedef void* (*EntryPointLookup)(const char* name);
typedef void (*EntryPointFunction)(void);
typedef EntryPointFunction (*EntryPointFunctionLookup)(const char* name);

// The bindings through a caller's lookup, one per API (gl_binding.h tells what they do). Each
// takes either kind of lookup: in C++ by overloading, in C by the macro of its name.
""")
    for b in t["bindings"]:
        out.append("int %s(EntryPointLookup lookup);\n" % lookup_binding(b))
        out.append("int %s(EntryPointFunctionLookup lookup);\n" % lookup_binding(b, "Function"))
    out.append("\n#ifdef __cplusplus\n}  // extern \"C\"\n\n")
    for b in t["bindings"]:
        out.append("inline int %s(EntryPointFunctionLookup lookup) {\n    return %s(lookup);\n}\n"
                   % (lookup_binding(b), lookup_binding(b, "Function")))
    out.append("#else\n")
    for b in t["bindings"]:
        out.append("#define %s(lookup) \\\n"
                   "    _Generic((lookup), EntryPointFunctionLookup: %s, default: %s)(lookup)\n"
                   % (lookup_binding(b), lookup_binding(b, "Function"), lookup_binding(b)))
    out.append("#endif\n")
    return "".join(out)


SLOT_PART = 64  # slots per part of GLSlots


def pointer_type(command):
    """The name glext.h gives a command's pointer type: glCullFace's is PFNGLCULLFACEPROC."""
    return "PFN%sPROC" % command.upper()


def version_macros(t):
    """glext.h's and the GL ES headers' macros for the versions and extensions, each 1, so that
    code testing them at compile time keeps its blocks."""
    width = max(len(f) for f in t["flags"])
    return ("\n// Each version and extension the tables know, defined to 1 as glext.h, GLES/glext.h\n"
            "// and GLES2/gl2ext.h define them.\n"
            + "".join("#define %-*s 1\n" % (width, f) for f in t["flags"]))


def pointer_types(reg, t):
    """Each command's pointer type as glext.h names it, with its parameters unnamed (these
    lines are much of what the header costs to compile) and APIENTRY, the calling convention of
    32-bit Windows (empty elsewhere)."""
    out = ["\n// Each command's pointer type as glext.h names it: PFN<NAME>PROC, the type of its slot.\n"]
    for name in t["sorted_slots"]:
        ret, params = reg.signatures[name]
        out.append("typedef %s (APIENTRY *%s)(%s);\n"
                   % (ret, pointer_type(name), ", ".join(params) or "void"))
    return "".join(out)


def slot_record(t, scope):
    """struct GLSlots: the slots in parts of SLOT_PART, their types preceded by scope."""
    out = ["struct GLSlots {\n"]
    for k, name in enumerate(t["slots"]):
        if k % SLOT_PART == 0:
            out.append("    struct {\n")
        out.append("        %s%s %s;\n" % (scope, pointer_type(name), name))
        if k % SLOT_PART == SLOT_PART - 1 or k == len(t["slots"]) - 1:
            out.append("    } %s;\n" % slot_part(k))
    out.append("};\n")
    return "".join(out)


def write_slots_c_header(reg, t, first_line):
    return first_line + """\
// The entry-point table as C spells it, for gl_api.h in a C compile: the same record as C++'s.
#pragma once

""" + slot_record(t, "")


def slot_part(slot):
    return "p%d" % (slot // SLOT_PART)


def write_names_header(t, first_line):
    out = [first_line]
    out.append("""\
// Calls by registry name: glBegin(...) calls through the slot glslot.glBegin.
#pragma once

#include "gl_api.h"

""")
    # Not aligned: the padding of 3287 lines would cost every compile more than it helps a reader.
    part = {name: slot_part(i) for i, name in enumerate(t["slots"])}
    for name in t["sorted_slots"]:
        out.append("#define %s glslot.%s.%s\n" % (name, part[name], name))
    return "".join(out)


def per_binding(t, line):
    """line filled in with each binding's name, one after the other."""
    return "".join(line % {"name": b.name} for b in t["bindings"])


def write_tables_header(t, first_line):
    counts = "".join(
        "constexpr int %s%sCount = %d;\n" % (b.name, what, len(items[b.api]))
        for what, items in (("Version", {b.api: b.versions for b in t["bindings"]}),
                            ("Extension", t["lists"]), ("ExtensionGroup", t["ext_groups"]))
        for b in t["bindings"])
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
%s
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

%s
%s
%s
%s
}  // namespace gltables
""" % (len(t["slots"]), len(t["flags"]), len(t["groups"]), t["lookup_count"], counts,
       per_binding(t, "extern const Version %(name)sVersions[%(name)sVersionCount];\n"),
       per_binding(t, "extern const Extension %(name)sExtensions[%(name)sExtensionCount];\n"),
       per_binding(t, "extern const Binder %(name)sExtensionBinders[%(name)sExtensionGroupCount];\n"),
       per_binding(t, "extern const Api %(name)sApi;\n"))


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
    out.append("".join("    {%5d, %3d, \"%s\", &Has_%s, &gldata::Bind_%s},\n"
                       % (first, len(commands), name, name, name)
                       for name, first, commands in t["groups"]))
    out.append("};\n\n")

    for table, versions in ((b.name, b.versions) for b in t["bindings"]):
        out.append("const Version %sVersions[%sVersionCount] = {\n" % (table, table))
        out.append(rows([["%d," % version_numbers(v)[0], "%d," % version_numbers(v)[1],
                          "&Has_%s," % v, "&gldata::Bind_%s" % v] for v in versions]))
        out.append("};\n")
    out.append("\n")

    for api, table in ((b.api, b.name) for b in t["bindings"]):
        out.append("const Extension %sExtensions[%sExtensionCount] = {\n" % (table, table))
        out.append(rows([['"%s",' % x, "&Has_%s" % x] for x in t["lists"][api]]))
        out.append("};\n")
        out.append("const Binder %sExtensionBinders[%sExtensionGroupCount] = {\n" % (table, table))
        out.extend("    &gldata::Bind_%s,\n" % x for x in t["ext_groups"][api])
        out.append("};\n\n")

    for table in (b.name for b in t["bindings"]):
        out.append("const Api %sApi = {%sVersions, %sVersionCount, %sExtensions, %sExtensionCount,\n"
                   "%s%sExtensionBinders, %sExtensionGroupCount};\n"
                   % ((table,) * 5 + (" " * (len(table) + 17),) + (table,) * 2))
    out.append("\n}  // namespace gltables\n")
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


def read_expected(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except FileNotFoundError:
        return {}
    except (OSError, ValueError) as e:
        fail("%s: cannot be read: %s" % (path, e))


def expected_text(value, indent=""):
    """JSON with one line per key, lists on one line."""
    if not isinstance(value, dict):
        return json.dumps(value)
    inner = indent + "  "
    return "{\n" + ",\n".join("%s%s: %s" % (inner, json.dumps(k), expected_text(v, inner))
                               for k, v in value.items()) + "\n" + indent + "}"


def write_expected(path, expected):
    write_if_changed(path, expected_text(expected) + "\n")


def generate(xml_path, out_dir, revision="", expected_path=EXPECTED_FILE, update=False,
             bindings=BINDINGS):
    """Reads the registry, checks it against the expected file (or, with update, rewrites that
    file from it) and writes the generated files. Returns the counts."""
    reg = Registry(xml_path)
    m = collect(reg, bindings)
    expected = read_expected(expected_path)
    if update:
        expected = expected_of(m, expected)
        write_expected(expected_path, expected)
    elif not expected:
        fail("%s is missing: run with --update-expected to write it from the registry"
             % expected_path)
    validate(reg, m, expected)
    t = layout(m)
    first = header_line(reg, revision)
    os.makedirs(out_dir, exist_ok=True)
    write_if_changed(os.path.join(out_dir, "gl_api.h"), write_api_header(reg, t, first))
    write_if_changed(os.path.join(out_dir, "gl_slots_c.h"), write_slots_c_header(reg, t, first))
    write_if_changed(os.path.join(out_dir, "gl_names.h"), write_names_header(t, first))
    d = data_layout(t)
    write_if_changed(os.path.join(out_dir, "gl_data.h"), write_data_header(t, d, first))
    write_if_changed(os.path.join(out_dir, "gl_data.cpp"), write_data_source(t, d, first))
    write_if_changed(os.path.join(out_dir, "gl_tables.h"), write_tables_header(t, first))
    write_if_changed(os.path.join(out_dir, "gl_tables.cpp"), write_tables_source(t, first))
    return count(m)


def main(argv):
    parser = argparse.ArgumentParser(
        prog="gen_gl_binding.py",
        description="Generates the GL binding's tables from the Khronos registry gl.xml.")
    parser.add_argument("gl_xml", metavar="GL_XML")
    parser.add_argument("out_dir", metavar="OUT_DIR")
    parser.add_argument("--revision", default="", metavar="TEXT",
                        help="the registry's revision, named in the generated files")
    parser.add_argument("--expected", default=EXPECTED_FILE, metavar="FILE",
                        help="the counts the registry must have (default: %(default)s)")
    parser.add_argument("--update-expected", action="store_true",
                        help="write the registry's counts into FILE instead of checking them")
    args = parser.parse_args(argv[1:])
    try:
        c = generate(args.gl_xml, args.out_dir, args.revision, args.expected,
                     args.update_expected)
    except GeneratorError as e:
        sys.stderr.write("gen_gl_binding: %s\n" % e)
        return 1
    print("gen_gl_binding: %d slots, %d version flags, %d extension flags, %d shared groups"
          % (c["distinct commands"], c["version flags"], c["extension flags"],
             c["extension groups shared by bindings"]))
    for b in BINDINGS:
        print("gen_gl_binding: %s: %d versions (%d lookups), %d extensions, %d groups "
              "(%d lookups), %d entry points"
              % (b.label, len(b.versions), c["%s version lookups" % b.label],
                 c["%s extensions" % b.label], c["%s extension groups" % b.label],
                 c["%s extension lookups" % b.label], c["%s entry points" % b.label]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
