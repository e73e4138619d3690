// The system's GL library on POSIX systems: libGL opened with dlopen, entry points from
// glXGetProcAddressARB, else from the library's own symbols.
#include "gl_binding_internal.h"

#include <dlfcn.h>

namespace gl_binding_internal {

namespace {
constexpr int DlopenMode = RTLD_NOW | RTLD_GLOBAL;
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

void CloseGLLibrary() {
    if (!GLLibraryHandle) return;
    dlclose(GLLibraryHandle);
    GLLibraryHandle = nullptr;
}

}  // namespace gl_binding_internal

using namespace gl_binding_internal;

int BindGLEntryPoints() {
    if (!OpenGLLibrary()) return 0;
    // LookupEntryPoint with the library known to be open and its lookup known to be there, held
    // where the compiler can inline it into the loop over the names.
    const auto lookup = [library = GLLibraryHandle, ask = ProcAddressFunction](const char* name) {
        void* address = ask(name);
        return address ? address : dlsym(library, name);
    };
    const int result = BindContextWith(gldata::DesktopApi, lookup);
    CloseGLLibrary();
    return result;
}
