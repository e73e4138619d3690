// BindGLXEntryPoints: libGL's GLX opened at run time, its entry points bound by the generated
// tables.
#include "glx_binding.h"
#include "glx_data.h"

#include "wsi_library_posix.h"

namespace {

wsi::PosixLibrary Library;  // the program links no GL: open once bound

void* Lookup(const char* name) {
    return wsi::FindInPosixLibrary(Library, name);
}

bool OpenLibrary() {
    return wsi::OpenPosixLibrary(&Library, {"libGL.so.1", "libGLX.so.0"}, "glXGetProcAddressARB");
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
