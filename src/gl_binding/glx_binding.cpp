// BindGLXEntryPoints: libGL's GLX opened at run time, its entry points bound by the generated
// tables.
#include "glx_binding.h"
#include "glx_data.h"

#include <dlfcn.h>

namespace {

// ---- Library state: kept open once bound, as the program may link no GL at all ----
void* Library = nullptr;
void* (*ProcAddress)(const char* name) = nullptr;

void* Lookup(const char* name) {
    void* address = ProcAddress(name);
    return address ? address : dlsym(Library, name);
}

bool OpenLibrary() {
    if (!Library) Library = dlopen("libGL.so.1", RTLD_NOW | RTLD_GLOBAL);
    if (!Library) Library = dlopen("libGLX.so.0", RTLD_NOW | RTLD_GLOBAL);
    if (!Library) return false;
    ProcAddress = reinterpret_cast<void* (*)(const char*)>(dlsym(Library, "glXGetProcAddressARB"));
    return ProcAddress != nullptr;
}

}  // namespace

int BindGLXEntryPoints(Display* display, int screen) {
    const wsi::Tables& t = glxdata::Tables;
    if (!OpenLibrary()) return 0;
    wsi::BindCore(t, Lookup);
    wsi::ClearFlags(t);
    int major = 0, minor = 0;
    if (!display || !glXQueryVersion || !glXQueryVersion(display, &major, &minor)) return 0;
    wsi::SetVersionFlags(t, major, minor);
    // glXQueryExtensionsString is GLX 1.1's.
    if (Has_GLX_VERSION_1_1 && glXQueryExtensionsString)
        wsi::MarkExtensions(t, glXQueryExtensionsString(display, screen));
    wsi::BindExtensions(t, Lookup);
    return 1;
}
