// The hand-written half of the binding: version parsing, extension detection and the loop that
// binds a context. The system's GL library and its lookup are in gl_library_<system>.cpp; the
// tables and group binders walked here are generated from the registry.
#include "gl_binding_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

GLContextVersion ContextVersion = {0, 0};
int ContextIsGLES = 0;

namespace gl_binding_internal {

// ---- Binding state ----
void* GLLibraryHandle = nullptr;
void* (APIENTRY* ProcAddressFunction)(const char* name) = nullptr;
int ExtensionQueryMajor = 0;
const char* ExtensionString = nullptr;
int ExtensionCount = 0;
char** ExtensionNames = nullptr;

namespace {

bool WordAt(const char* list, const char* found, std::size_t length) {
    const bool starts = found == list || found[-1] == ' ';
    const bool ends = found[length] == ' ' || found[length] == '\0';
    return starts && ends;
}

// The extension flag named by the length bytes at name, or -1 when no binding lists the name.
int FindExtensionFlag(const char* name, std::size_t length) {
    using namespace gldata;
    for (std::uint32_t bucket = NameHash(name, length) % ExtensionHashSize;;
         bucket = (bucket + 1) % ExtensionHashSize) {
        const int entry = ExtensionHash[bucket];
        if (entry == 0) return -1;
        const char* known = Names + FlagNames[entry - 1];
        if (std::strncmp(known, name, length) == 0 && known[length] == '\0') return entry - 1;
    }
}

// The copies of the indexed names share blocks: one allocation for many names rather than one
// each. A block starts with the address of the block allocated before it.
constexpr std::size_t CopyBlockBytes = 4096;
char* CopyBlocks = nullptr;  // the newest block, or null
char* CopyNext = nullptr;
std::size_t CopyRoom = 0;

char* CopyName(const char* name) {
    const std::size_t size = std::strlen(name) + 1;
    if (size > CopyRoom) {
        const std::size_t bytes = std::max(CopyBlockBytes, sizeof(char*) + size);
        char* block = static_cast<char*>(std::malloc(bytes));
        if (!block) return nullptr;
        std::memcpy(block, &CopyBlocks, sizeof(char*));
        CopyBlocks = block;
        CopyNext = block + sizeof(char*);
        CopyRoom = bytes - sizeof(char*);
    }
    char* copy = CopyNext;
    std::memcpy(copy, name, size);
    CopyNext += size;
    CopyRoom -= size;
    return copy;
}

void FreeCopies() {
    while (CopyBlocks) {
        char* previous;
        std::memcpy(&previous, CopyBlocks, sizeof previous);
        std::free(CopyBlocks);
        CopyBlocks = previous;
    }
    CopyNext = nullptr;
    CopyRoom = 0;
}

void MarkReported(const gldata::Api& api, const char* name, std::size_t length) {
    const int flag = FindExtensionFlag(name, length);
    if (flag >= 0 && (gldata::ExtensionApis[flag] & api.bit)) glflag[flag] = 1;
}

}  // namespace

bool ParseContextVersion() {
    const char* text = VersionString();
    if (!text) return false;
    // GL ES contexts prefix their version; at most one prefix is skipped.
    // Arrays rather than pointers, so that the table needs no load-time relocation.
    static constexpr char Prefixes[][14] = {"OpenGL ES-CM ", "OpenGL ES-CL ", "OpenGL ES "};
    ContextIsGLES = 0;
    for (const char* prefix : Prefixes) {
        const std::size_t length = std::strlen(prefix);
        if (std::strncmp(text, prefix, length) == 0) {
            text += length;
            ContextIsGLES = 1;
            break;
        }
    }
    int major = 0, minor = 0;
    // Text that is not a version reads as 0.0, a definite version: the binding then clears its
    // version flags, binds no version group and reports failure.
    if (std::sscanf(text, "%d.%d", &major, &minor) != 2) major = minor = 0;
    ContextVersion = {major, minor};
    return true;
}

bool VersionAtLeast(int major, int minor) {
    return ContextVersion.Major > major ||
           (ContextVersion.Major == major && ContextVersion.Minor >= minor);
}

void SetVersionFlags(const gldata::Api& api) {
    const gldata::Version* versions = gldata::Versions + api.firstVersion;
    for (int i = 0; i < api.versionCount; ++i) {
        glflag[versions[i].flag] = VersionAtLeast(versions[i].major, versions[i].minor) ? 1 : 0;
    }
    const gldata::Version& highest = versions[api.versionCount - 1];
    ExtensionQueryMajor =
        VersionAtLeast(highest.major, highest.minor) ? highest.major : ContextVersion.Major;
}

int BuildExtensionList() {
    if (ExtensionQueryMajor < 3) {
        ExtensionString = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        return 1;
    }
    ExtensionCount = 0;
    // A context without these entry points reads as one that reports no extensions.
    if (glGetIntegerv) glGetIntegerv(GL_NUM_EXTENSIONS, &ExtensionCount);
    if (ExtensionCount <= 0) return 0;
    ExtensionNames = static_cast<char**>(std::malloc(sizeof(char*) * ExtensionCount));
    if (!ExtensionNames) return 0;
    for (int i = 0; i < ExtensionCount; ++i) {
        const char* name =
            glGetStringi ? reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, i)) : nullptr;
        ExtensionNames[i] = name ? CopyName(name) : nullptr;
    }
    return 1;
}

int ExtensionSupported(const char* name) {
    if (!name) return 0;
    if (ExtensionQueryMajor < 3) {
        if (!ExtensionString) return 0;
        const std::size_t length = std::strlen(name);
        if (length == 0) return 0;
        for (const char* found = std::strstr(ExtensionString, name); found;
             found = std::strstr(found + 1, name)) {
            if (WordAt(ExtensionString, found, length)) return 1;
        }
        return 0;
    }
    if (!ExtensionNames) return 0;
    for (int i = 0; i < ExtensionCount; ++i) {
        if (ExtensionNames[i] && std::strcmp(ExtensionNames[i], name) == 0) return 1;
    }
    return 0;
}

void ReleaseExtensionList() {
    if (!ExtensionNames) return;
    FreeCopies();
    std::free(ExtensionNames);
    ExtensionNames = nullptr;
}

int DetectExtensions(const gldata::Api& api) {
    if (!BuildExtensionList()) return 0;
    // One pass over what the context reports, each name looked up among the names the registry
    // lists: the same flags as ExtensionSupported asked for every name of api's list, without
    // searching the whole list once per name.
    for (int i = 0; i < api.extensionCount; ++i)
        glflag[gldata::Extensions[api.firstExtension + i]] = 0;
    if (ExtensionQueryMajor < 3) {
        // Names hold no space, so a whole word between spaces is exactly a match that counts.
        for (const char* word = ExtensionString; word && *word;) {
            const std::size_t length = std::strcspn(word, " ");
            if (length) MarkReported(api, word, length);
            word += length + (word[length] == ' ');
        }
    } else {
        for (int i = 0; i < ExtensionCount; ++i) {
            if (ExtensionNames[i])
                MarkReported(api, ExtensionNames[i], std::strlen(ExtensionNames[i]));
        }
    }
    ReleaseExtensionList();
    return 1;
}

int DetectGLExtensions() {
    return DetectExtensions(gldata::DesktopApi);
}

}  // namespace gl_binding_internal

using namespace gl_binding_internal;

namespace {

// The caller's lookup of BindContextWithFunctions while it runs, so that its answers reach
// the one loop through a plain EntryPointLookup rather than through a second copy of it.
EntryPointFunctionLookup FunctionLookup = nullptr;

void* AskFunctionLookup(const char* name) {
    const EntryPointFunction function = FunctionLookup(name);
    void* address;
    static_assert(sizeof address == sizeof function, "a slot holds any function's address");
    std::memcpy(&address, &function, sizeof address);
    return address;
}

}  // namespace

void gldata::BindGroup(int group, EntryPointLookup lookup) {
    BindGroupWith(group, lookup);
}

int gldata::BindContext(const Api& api, EntryPointLookup lookup) {
    return BindContextWith(api, lookup);
}

int gldata::BindContextWithFunctions(const Api& api, EntryPointFunctionLookup lookup) {
    FunctionLookup = lookup;
    const int result = BindContext(api, AskFunctionLookup);
    FunctionLookup = nullptr;
    return result;
}

int GLExtensionSupported(const char* name) {
    if (!name) return 0;
    const int flag = FindExtensionFlag(name, std::strlen(name));
    return flag >= 0 ? glflag[flag] : 0;
}
