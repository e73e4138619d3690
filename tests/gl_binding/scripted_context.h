// A GL context made of a table, for the tests that run the binding in process: glGetString,
// glGetIntegerv and glGetStringi answer from Context, and Lookup records every name it is asked
// for. Lookup answers the three query functions with themselves and every other name with an
// address of that name's own (MarkOf), so a test can tell which answer landed in which slot.
#pragma once

#include "gl_binding_internal.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace gl_binding_internal;

namespace scripted {

struct Script {
    const char* version = nullptr;     // GL_VERSION; null for none
    const char* extensions = nullptr;  // GL_EXTENSIONS; null for none
    std::vector<const char*> indexed;  // glGetStringi(GL_EXTENSIONS, i); null entries allowed
    std::optional<int> numExtensions;  // GL_NUM_EXTENSIONS; the size of indexed when unset
    std::set<std::string> unknown;     // names Lookup answers null for
};

inline Script Context;
inline std::vector<std::string> Asked;
inline int ExtensionStringReads = 0;  // glGetString(GL_EXTENSIONS) calls
inline int CountReads = 0;            // glGetIntegerv(GL_NUM_EXTENSIONS) calls
inline int IndexedReads = 0;          // glGetStringi(GL_EXTENSIONS, i) calls

inline const GLubyte* APIENTRY GetString(GLenum name) {
    if (name == GL_EXTENSIONS) ++ExtensionStringReads;
    const char* text = name == GL_VERSION      ? Context.version
                       : name == GL_EXTENSIONS ? Context.extensions
                                               : nullptr;
    return reinterpret_cast<const GLubyte*>(text);
}

inline void APIENTRY GetIntegerv(GLenum name, GLint* value) {
    if (name != GL_NUM_EXTENSIONS) return;
    ++CountReads;
    *value = Context.numExtensions.value_or(int(Context.indexed.size()));
}

inline const GLubyte* APIENTRY GetStringi(GLenum name, GLuint index) {
    if (name != GL_EXTENSIONS) return nullptr;
    ++IndexedReads;
    const char* text = index < Context.indexed.size() ? Context.indexed[index] : nullptr;
    return reinterpret_cast<const GLubyte*>(text);
}

inline int SlotIndex(const char* name) {
    const char* const* end = gltables::SlotNames + gltables::SlotCount;
    const char* const* at =
        std::lower_bound(gltables::SlotNames, end, name,
                         [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
    return at != end && std::strcmp(*at, name) == 0 ? int(at - gltables::SlotNames) : -1;
}

// One distinct address per slot name: what Lookup answers for it.
inline unsigned char Marks[gltables::SlotCount];
inline void* MarkOf(const char* name) {
    const int i = SlotIndex(name);
    return i < 0 ? nullptr : &Marks[i];
}

inline void* Answer(const char* name) {
    if (Context.unknown.count(name)) return nullptr;
    if (std::strcmp(name, "glGetString") == 0) return reinterpret_cast<void*>(&GetString);
    if (std::strcmp(name, "glGetIntegerv") == 0) return reinterpret_cast<void*>(&GetIntegerv);
    if (std::strcmp(name, "glGetStringi") == 0) return reinterpret_cast<void*>(&GetStringi);
    return MarkOf(name);
}

inline void* Lookup(const char* name) {
    Asked.push_back(name);
    return Answer(name);
}

inline void* LookupNothing(const char* name) {
    Asked.push_back(name);
    return nullptr;
}

inline void* SlotValue(int i) {
    void* value;
    std::memcpy(&value, gltables::SlotAddresses[i], sizeof value);
    return value;
}

inline void SetSlot(int i, void* value) {
    std::memcpy(gltables::SlotAddresses[i], &value, sizeof value);
}

inline std::vector<void*> Slots() {
    std::vector<void*> values(gltables::SlotCount);
    for (int i = 0; i < gltables::SlotCount; ++i) values[i] = SlotValue(i);
    return values;
}

inline std::vector<int> Flags() {
    std::vector<int> values;
    for (const gltables::Flag& f : gltables::Flags) values.push_back(*f.value);
    return values;
}

// A fresh script and record, every slot null and every flag set to flagValue.
inline void Reset(int flagValue = 0) {
    Context = Script{};
    Asked.clear();
    ExtensionStringReads = CountReads = IndexedReads = 0;
    for (int i = 0; i < gltables::SlotCount; ++i) SetSlot(i, nullptr);
    for (const gltables::Flag& f : gltables::Flags) *f.value = flagValue;
    ContextVersion = {0, 0};
    ExtensionQueryMajor = 0;
}

inline const gltables::Group& GroupOf(gltables::Binder bind) {
    for (const gltables::Group& g : gltables::Groups) {
        if (g.bind == bind) return g;
    }
    std::abort();
}

inline void AppendGroup(const gltables::Group& g, std::vector<std::string>& names) {
    for (int i = g.first; i < g.first + g.count; ++i) {
        names.push_back(gltables::SlotNames[gltables::GroupLookups[i]]);
    }
}

// The names a binding of api asks for when it runs to its end: glGetString, then the groups
// of its versions and of its extensions whose flags are 1, each in order.
inline std::vector<std::string> ExpectedSequence(const gltables::Api& api) {
    std::vector<std::string> names = {"glGetString"};
    for (int i = 0; i < api.versionCount; ++i) {
        const gltables::Group& g = GroupOf(api.versions[i].bind);
        if (*g.flag == 1) AppendGroup(g, names);
    }
    for (int i = 0; i < api.binderCount; ++i) {
        const gltables::Group& g = GroupOf(api.binders[i]);
        if (*g.flag == 1) AppendGroup(g, names);
    }
    return names;
}

}  // namespace scripted
