// BindEGLEntryPoints: libEGL opened at run time, its entry points bound by the generated tables.
#include "egl_binding.h"
#include "egl_data.h"

#include "wsi_library_posix.h"

namespace {

wsi::PosixLibrary Library;  // the program links no GL: open once bound

void* Lookup(const char* name) {
    return wsi::FindInPosixLibrary(Library, name);
}

bool OpenLibrary() {
    return wsi::OpenPosixLibrary(&Library, {"libEGL.so.1"}, "eglGetProcAddress");
}

// eglQueryString, with the error it raises for a name the display does not answer cleared.
const char* Query(EGLDisplay display, EGLint name) {
    const char* text = eglQueryString(display, name);
    if (!text && eglGetError) eglGetError();
    return text;
}

}  // namespace

int BindEGLEntryPoints(EGLDisplay display) {
    const wsi::Tables& t = egldata::Tables;
    if (!OpenLibrary()) return 0;
    wsi::BindCore(t, Lookup);
    if (!eglQueryString) return 0;
    wsi::ClearFlags(t);
    wsi::MarkExtensions(t, Query(EGL_NO_DISPLAY, EGL_EXTENSIONS));
    int major = 0, minor = 0;
    const bool known = wsi::ReadVersion(Query(display, EGL_VERSION), &major, &minor);
    if (known) wsi::SetVersionFlags(t, major, minor);
    if (display != EGL_NO_DISPLAY) wsi::MarkExtensions(t, Query(display, EGL_EXTENSIONS));
    wsi::BindExtensions(t, Lookup);
    return known || display == EGL_NO_DISPLAY ? 1 : 0;
}
