// The binding's inner steps and state, shared by its bindings and visible to its tests.
// Nothing outside src/gl_binding and its tests should need this header.
#pragma once

#include "gl_binding.h"
#include "gl_data.h"
#include "gl_tables.h"

#include <cstring>

// In a namespace, so that a user's function of the same name never meets them in a static link.
namespace gl_binding_internal {

// Library state: the GL library while BindGLEntryPoints runs (null before and after), and its
// own lookup (glXGetProcAddressARB; wglGetProcAddress on Windows). The bindings with a lookup
// never touch either.
extern void* GLLibraryHandle;
extern void* (APIENTRY* ProcAddressFunction)(const char* name);

// Extension-list state, used only while extensions are detected. Below 3, extensions come
// from the single GL_EXTENSIONS string; from 3 on, from the indexed list.
extern int ExtensionQueryMajor;
extern const char* ExtensionString;  // owned by GL, never freed
extern int ExtensionCount;
extern char** ExtensionNames;  // private copies, null between detections; null entries where a
                               // copy failed or GL gave no name

// Opens "libGL.so.1" (else "libGL.so") and finds glXGetProcAddressARB in it; false, with the
// library closed again, when either fails. On Windows: "opengl32.dll" and wglGetProcAddress.
bool OpenGLLibrary();
// Address of a GL entry point: glXGetProcAddressARB's answer, else dlsym's; null without a
// library. On Windows: wglGetProcAddress's answer, else the library's export (GL 1.0 and 1.1
// are only there), the values drivers return for failure read as null.
void* LookupEntryPoint(const char* name);
// Reads GL_VERSION into ContextVersion, skipping one GL ES prefix. False, with ContextVersion
// unchanged, when GL_VERSION is null. Text that does not start with "<major>.<minor>" reads as
// 0.0, which the bindings then report as failure.
bool ParseContextVersion();
// True when ContextVersion is at least major.minor.
bool VersionAtLeast(int major, int minor);
// Sets the version flags of api from ContextVersion, and ExtensionQueryMajor: the context's
// major number, capped at the major number of the highest version api knows.
void SetVersionFlags(const gldata::Api& api);
// Reads the extension list, sets the flags of api's extension list (and no other) and releases
// the list; 0, with no flag changed, when the list could not be read. Each flag comes out as
// ExtensionSupported would answer for its name; the list is walked once, each reported name
// looked up by its hash among the registry's.
int DetectExtensions(const gldata::Api& api);
// DetectExtensions for the 616 desktop extensions.
int DetectGLExtensions();
// Reads the context's extension list: the single string, or private copies of the indexed
// names (which share a few allocations). 1, or 0 when the indexed list is empty (or
// unreadable: glGetIntegerv unbound) or its array could not be allocated.
int BuildExtensionList();
// 1 when the list read by BuildExtensionList reports exactly this name, else 0.
int ExtensionSupported(const char* name);
// Frees the copies made by BuildExtensionList; ExtensionString and ExtensionCount stay.
void ReleaseExtensionList();
// Closes the library handle, if open. ProcAddressFunction is left for the next OpenGLLibrary.
void CloseGLLibrary();

inline const char* VersionString() {
    return reinterpret_cast<const char*>(glGetString(GL_VERSION));
}

// The binding of api's versions and extensions through lookup, which every binding runs: a
// template, so that BindGLEntryPoints' own lookup is inlined into the loop over the names.
template <class Lookup>
int BindContextWith(const gldata::Api& api, Lookup lookup) {
    ContextVersion = {0, 0};
    ContextIsGLES = 0;
    void* getString = lookup("glGetString");
    std::memcpy(&glGetString, &getString, sizeof getString);
    if (!glGetString || !VersionString()) return 0;
    if (ParseContextVersion()) SetVersionFlags(api);
    // A name the lookup does not know leaves its slot null; binding goes on.
    for (int i = 0; i < api.versionCount; ++i) {
        gldata::BindGroupWith(gldata::Versions[api.firstVersion + i].group, lookup);
    }
    if (!DetectExtensions(api)) return 0;
    for (int i = 0; i < api.groupCount; ++i) {
        gldata::BindGroupWith(gldata::ExtensionGroups[api.firstGroup + i], lookup);
    }
    return ContextVersion.Major != 0 || ContextVersion.Minor != 0 ? 1 : 0;
}

}  // namespace gl_binding_internal
