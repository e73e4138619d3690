// The hand-written half of the binding: the library, the lookup, version parsing and extension
// detection. The tables and group binders it walks are generated from the registry.
#include "gl_binding_internal.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---- Binding state ----
GLContextVersion ContextVersion = {0, 0};
void* GLLibraryHandle = nullptr;
void* (*ProcAddressFunction)(const char* name) = nullptr;
int ExtensionQueryMajor = 0;
const char* ExtensionString = nullptr;
int ExtensionCount = 0;
char** ExtensionNames = nullptr;

namespace {

// A sorted view of ExtensionNames, so that each question is a binary search rather than a scan
// of the whole list; it answers exactly as the scan would. Null when it could not be built.
const char** SortedExtensionNames = nullptr;
int SortedExtensionCount = 0;

constexpr int DlopenMode = RTLD_NOW | RTLD_GLOBAL;

const char* VersionString() {
    return reinterpret_cast<const char*>(glGetString(GL_VERSION));
}

bool WordAt(const char* list, const char* found, std::size_t length) {
    const bool starts = found == list || found[-1] == ' ';
    const bool ends = found[length] == ' ' || found[length] == '\0';
    return starts && ends;
}

void BuildSortedView() {
    SortedExtensionNames = static_cast<const char**>(std::malloc(sizeof(char*) * ExtensionCount));
    if (!SortedExtensionNames) return;
    SortedExtensionCount = 0;
    for (int i = 0; i < ExtensionCount; ++i) {
        if (ExtensionNames[i]) SortedExtensionNames[SortedExtensionCount++] = ExtensionNames[i];
    }
    std::sort(SortedExtensionNames, SortedExtensionNames + SortedExtensionCount,
              [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
}

}  // namespace

bool OpenGLLibrary() {
    GLLibraryHandle = dlopen("libGL.so.1", DlopenMode);
    if (!GLLibraryHandle) GLLibraryHandle = dlopen("libGL.so", DlopenMode);
    if (!GLLibraryHandle) return false;
    ProcAddressFunction =
        reinterpret_cast<void* (*)(const char*)>(dlsym(GLLibraryHandle, "glXGetProcAddressARB"));
    if (!ProcAddressFunction) {
        CloseGLLibrary();
        return false;
    }
    return true;
}

void* LookupEntryPoint(const char* name) {
    if (!GLLibraryHandle) return nullptr;
    void* address = ProcAddressFunction ? ProcAddressFunction(name) : nullptr;
    return address ? address : dlsym(GLLibraryHandle, name);
}

bool ParseContextVersion() {
    const char* text = VersionString();
    if (!text) return false;
    // GL ES contexts prefix their version; at most one prefix is skipped.
    static constexpr const char* Prefixes[] = {"OpenGL ES-CM ", "OpenGL ES-CL ", "OpenGL ES "};
    for (const char* prefix : Prefixes) {
        const std::size_t length = std::strlen(prefix);
        if (std::strncmp(text, prefix, length) == 0) {
            text += length;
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

void SetVersionFlags(const gltables::Api& api) {
    for (int i = 0; i < api.versionCount; ++i) {
        const gltables::Version& v = api.versions[i];
        *v.flag = VersionAtLeast(v.major, v.minor) ? 1 : 0;
    }
    const gltables::Version& highest = api.versions[api.versionCount - 1];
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
        char* copy = nullptr;
        if (name) {
            const std::size_t size = std::strlen(name) + 1;
            copy = static_cast<char*>(std::malloc(size));
            if (copy) std::memcpy(copy, name, size);
        }
        ExtensionNames[i] = copy;
    }
    BuildSortedView();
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
    if (SortedExtensionNames) {
        return std::binary_search(
                   SortedExtensionNames, SortedExtensionNames + SortedExtensionCount, name,
                   [](const char* a, const char* b) { return std::strcmp(a, b) < 0; })
                   ? 1
                   : 0;
    }
    for (int i = 0; i < ExtensionCount; ++i) {
        if (ExtensionNames[i] && std::strcmp(ExtensionNames[i], name) == 0) return 1;
    }
    return 0;
}

void ReleaseExtensionList() {
    std::free(SortedExtensionNames);
    SortedExtensionNames = nullptr;
    SortedExtensionCount = 0;
    if (!ExtensionNames) return;
    for (int i = 0; i < ExtensionCount; ++i) std::free(ExtensionNames[i]);
    std::free(ExtensionNames);
    ExtensionNames = nullptr;
}

int DetectExtensions(const gltables::Api& api) {
    if (!BuildExtensionList()) return 0;
    for (int i = 0; i < api.extensionCount; ++i) {
        *api.extensions[i].flag = ExtensionSupported(api.extensions[i].name);
    }
    ReleaseExtensionList();
    return 1;
}

int DetectGLExtensions() {
    return DetectExtensions(gltables::DesktopApi);
}

void CloseGLLibrary() {
    if (!GLLibraryHandle) return;
    dlclose(GLLibraryHandle);
    GLLibraryHandle = nullptr;
}

int BindContext(const gltables::Api& api, EntryPointLookup lookup) {
    ContextVersion = {0, 0};
    void* getString = lookup("glGetString");
    std::memcpy(&glGetString, &getString, sizeof getString);
    if (!glGetString || !VersionString()) return 0;
    if (ParseContextVersion()) SetVersionFlags(api);
    // A name the lookup does not know leaves its slot null; binding goes on.
    for (int i = 0; i < api.versionCount; ++i) api.versions[i].bind(lookup);
    if (!DetectExtensions(api)) return 0;
    for (int i = 0; i < api.binderCount; ++i) api.binders[i](lookup);
    return ContextVersion.Major != 0 || ContextVersion.Minor != 0 ? 1 : 0;
}

int BindGLEntryPoints() {
    if (!OpenGLLibrary()) return 0;
    const int result = BindContext(gltables::DesktopApi, LookupEntryPoint);
    CloseGLLibrary();
    return result;
}
