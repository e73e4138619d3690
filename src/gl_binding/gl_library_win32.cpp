// The system's GL library on Windows: opengl32.dll, whose exports are GL 1.0 and 1.1 and whose
// wglGetProcAddress answers for everything later (and for none of 1.1: glClear is null there).
#include "gl_binding_internal.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>

namespace gl_binding_internal {

namespace {

// Drivers answer wglGetProcAddress with 1, 2, 3 or -1 as well as null for a name they lack.
bool FailedLookup(void* address) {
    const auto value = reinterpret_cast<std::intptr_t>(address);
    return value >= -1 && value <= 3;
}

void* Export(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void* Ask(void* (APIENTRY* ask)(const char*), void* library, const char* name) {
    void* address = ask(name);
    if (FailedLookup(address)) address = Export(library, name);
    return address;
}

}  // namespace

bool OpenGLLibrary() {
    GLLibraryHandle = LoadLibraryA("opengl32.dll");
    if (!GLLibraryHandle) return false;
    ProcAddressFunction = reinterpret_cast<void* (APIENTRY*)(const char*)>(
        Export(GLLibraryHandle, "wglGetProcAddress"));
    if (!ProcAddressFunction) {
        CloseGLLibrary();
        return false;
    }
    return true;
}

void* LookupEntryPoint(const char* name) {
    if (!GLLibraryHandle) return nullptr;
    if (!ProcAddressFunction) return Export(GLLibraryHandle, name);
    return Ask(ProcAddressFunction, GLLibraryHandle, name);
}

void CloseGLLibrary() {
    if (!GLLibraryHandle) return;
    FreeLibrary(static_cast<HMODULE>(GLLibraryHandle));
    GLLibraryHandle = nullptr;
}

}  // namespace gl_binding_internal

using namespace gl_binding_internal;

int BindGLEntryPoints() {
    if (!OpenGLLibrary()) return 0;
    const auto lookup = [library = GLLibraryHandle, ask = ProcAddressFunction](const char* name) {
        return Ask(ask, library, name);
    };
    const int result = BindContextWith(gldata::DesktopApi, lookup);
    CloseGLLibrary();
    return result;
}
