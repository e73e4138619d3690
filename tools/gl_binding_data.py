"""The packed tables of the GL binding (gl_data.h and gl_data.cpp): names as offsets into one
string block, slots, flags and groups as indices, and the extension-name hash, so that the
tables need no load-time relocation. gen_gl_binding.py lays out the registry's tables and calls
data_layout, write_data_header and write_data_source on them.
"""

from gl_registry import fail, version_numbers


def lookup_binding(b, kind=""):
    return "Bind%sEntryPointsWith%sLookup" % (b.entry, kind)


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


def api_bits(t):
    """Each binding's bit in ExtensionApis, by registry API."""
    if len(t["bindings"]) > 8:
        fail("%d bindings do not fit ExtensionApis' 8 bits" % len(t["bindings"]))
    return {b.api: 1 << k for k, b in enumerate(t["bindings"])}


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
    bits = api_bits(t)
    apis, version_rows, extension_rows, group_rows = {}, [], [], []
    for b in t["bindings"]:
        apis[b.api] = (len(version_rows), len(b.versions), len(extension_rows),
                       len(t["lists"][b.api]), len(group_rows), len(t["ext_groups"][b.api]))
        version_rows += [(v,) + version_numbers(v) for v in b.versions]
        extension_rows += t["lists"][b.api]
        group_rows += t["ext_groups"][b.api]
    listed = {f: sum(bit for api, bit in bits.items() if f in t["lists"][api])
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
                   % (b.name, ", ".join("%d" % n for n in d["apis"][b.api]), api_bits(t)[b.api])
                   for b in t["bindings"])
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

// Everything a binding does once it has a lookup and a current context: binds glGetString,
// reads the version, binds api's version groups, detects api's extensions and binds their
// groups. Opens and closes nothing. 1 when it ran to its end with a version other than 0.0.
// The bindings through a caller's lookup are this for their own API.
int BindContext(const Api& api, EntryPointLookup lookup);
// BindContext for a lookup that answers with function pointers.
int BindContextWithFunctions(const Api& api, EntryPointFunctionLookup lookup);

// The group binders, one per group, each BindGroup for its own group: the bindings' steps by
// name. Here rather than in gl_api.h, since only the binding and its tests call them.
%s
}  // namespace gldata
""" % (len(t["slots"]), len(t["flags"]), len(t["groups"]), t["lookup_count"], d["name_bytes"],
       len(d["versions"]), len(d["extensions"]), len(d["groups"]), EXTENSION_HASH_SIZE,
       d["slot_index"]["glGetString"], apis,
       "".join("void Bind_%s(EntryPointLookup lookup);\n" % name for name, _, _ in t["groups"]))


def name_block(declaration, names):
    """The definition `declaration = {...};` of a block of NUL-terminated names and a last NUL,
    one name a line, as characters: one string literal would outgrow the 65536 characters a C++
    compiler need accept (clang's -Woverlength-strings)."""
    out = [declaration + " = {\n"]
    out.extend("    %s0,\n" % "".join("'%s'," % c for c in name) for name in names)
    out.append("    0,\n};\n\n")
    return "".join(out)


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
    out.append(name_block("const char Names[NameBytes]", d["names"]))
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
    for k, (name, _, _) in enumerate(t["groups"]):
        out.append("void Bind_%s(EntryPointLookup lookup) %s{ BindGroup(%d, lookup); }\n"
                   % (name, " " * (width - len(name)), k))
    out.append("\n}  // namespace gldata\n\n")
    for b in t["bindings"]:
        out.append("int %s(EntryPointLookup lookup) {\n"
                   "    return gldata::BindContext(gldata::%sApi, lookup);\n}\n"
                   % (lookup_binding(b), b.name))
        out.append("int %s(EntryPointFunctionLookup lookup) {\n"
                   "    return gldata::BindContextWithFunctions(gldata::%sApi, lookup);\n}\n"
                   % (lookup_binding(b, "Function"), b.name))
    return "".join(out)
