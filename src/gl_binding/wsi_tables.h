// The window-system bindings' common half (GLX, EGL, WGL): the shape of their generated tables
// and the steps each binding takes on them. Internal to the bindings and their tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace wsi {

// A group of entry points: the slots Lookups[first] to Lookups[first + count - 1], bound when
// flags[flag] is 1 (a version group: always, see BindCore).
struct Group {
    std::uint16_t first;
    std::uint16_t count;
    std::uint16_t flag;
};

struct Version {
    int major;
    int minor;
};

// One window system's tables. Flags are the versions' (ascending), then the extensions'
// (ascending by byte, so that a name is found by bisection); groups are the versions', then
// those of the extensions that have commands.
struct Tables {
    const char* names;                // every slot's name, each NUL-terminated
    const std::uint32_t* slotNames;   // by slot: offset of its name in names
    int slotCount;
    void* slots;                      // the slot record: slotCount function pointers
    int* flags;
    const char* const* flagNames;     // by flag, without Has_
    int flagCount;
    const Version* versions;          // by version flag
    int versionCount;
    const Group* groups;
    int groupCount;
    const std::uint16_t* lookups;
};

using Lookup = void* (*)(const char* name);

inline void BindGroup(const Tables& t, const Group& g, Lookup lookup) {
    unsigned char* const slots = static_cast<unsigned char*>(t.slots);
    for (int i = g.first; i < g.first + g.count; ++i) {
        void* address = lookup(t.names + t.slotNames[t.lookups[i]]);
        std::memcpy(slots + t.lookups[i] * sizeof address, &address, sizeof address);
    }
}

// The versions' groups, whatever the version: a program needs them to ask for one.
inline void BindCore(const Tables& t, Lookup lookup) {
    for (int i = 0; i < t.versionCount; ++i) BindGroup(t, t.groups[i], lookup);
}

// The groups of the extensions whose flags are set.
inline void BindExtensions(const Tables& t, Lookup lookup) {
    for (int i = t.versionCount; i < t.groupCount; ++i) {
        if (t.flags[t.groups[i].flag]) BindGroup(t, t.groups[i], lookup);
    }
}

inline void ClearFlags(const Tables& t) {
    for (int i = 0; i < t.flagCount; ++i) t.flags[i] = 0;
}

// Each version flag 1 when major.minor is at least its version.
inline void SetVersionFlags(const Tables& t, int major, int minor) {
    for (int i = 0; i < t.versionCount; ++i) {
        const Version& v = t.versions[i];
        t.flags[i] = major > v.major || (major == v.major && minor >= v.minor) ? 1 : 0;
    }
}

// The extension flag of the length bytes at name, or -1 when the registry has no such name.
inline int FindExtension(const Tables& t, const char* name, std::size_t length) {
    int low = t.versionCount, high = t.flagCount;
    while (low < high) {
        const int mid = low + (high - low) / 2;
        const char* known = t.flagNames[mid];
        int order = std::strncmp(known, name, length);
        if (order == 0 && known[length] != '\0') order = 1;
        if (order == 0) return mid;
        if (order < 0) low = mid + 1;
        else high = mid;
    }
    return -1;
}

// Sets the flag of every extension that the space-separated list names (null: none).
inline void MarkExtensions(const Tables& t, const char* list) {
    for (const char* word = list; word && *word;) {
        const std::size_t length = std::strcspn(word, " ");
        const int flag = length ? FindExtension(t, word, length) : -1;
        if (flag >= 0) t.flags[flag] = 1;
        word += length + (word[length] == ' ');
    }
}

// "<major>.<minor>" at the start of text (EGL's "1.5 Mesa ..."): false when it is not there.
inline bool ReadVersion(const char* text, int* major, int* minor) {
    return text && std::sscanf(text, "%d.%d", major, minor) == 2;
}

}  // namespace wsi
