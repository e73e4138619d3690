// egl-context: a GL context made with no window and no link to libEGL or libGL. The EGL binding
// finds EGL at run time, the context is made through its slots, and the GL binding then binds
// GL through eglGetProcAddress, itself a slot.
//
// Usage: egl-context [--es2]   (desktop GL by default, GL ES 2 or later with --es2)
#include <quillworks/gl_binding.h>
#include <quillworks/egl_binding.h>

#include <cstdio>
#include <cstring>

namespace {

int Fail(const char* what) {
    std::fprintf(stderr, "egl-context: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool es = argc == 2 && std::strcmp(argv[1], "--es2") == 0;
    if (argc > 2 || (argc == 2 && !es)) {
        std::fprintf(stderr, "usage: egl-context [--es2]\n");
        return 2;
    }
    // Before any display: the core and the client extensions, which say how to get one.
    if (!BindEGLEntryPoints(EGL_NO_DISPLAY) || !Has_EGL_MESA_platform_surfaceless)
        return Fail("no EGL with the surfaceless platform");
    EGLDisplay display =
        eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
        return Fail("the surfaceless display cannot be initialised");
    // Now the display's version and extensions as well.
    if (!BindEGLEntryPoints(display)) return Fail("the display does not answer its version");
    int flagged = 0;
    for (int flag : eglflag) flagged += flag;
    std::printf("EGL_VERSION: %s\nEGL flags set: %d\n", eglQueryString(display, EGL_VERSION),
                flagged);

    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                       es ? EGL_OPENGL_ES2_BIT : EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count != 1)
        return Fail("no config");
    eglBindAPI(es ? EGL_OPENGL_ES_API : EGL_OPENGL_API);
    const EGLint esAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 2, EGL_NONE};
    EGLContext context =
        eglCreateContext(display, config, EGL_NO_CONTEXT, es ? esAttributes : nullptr);
    if (context == EGL_NO_CONTEXT) return Fail("eglCreateContext failed");
    // Without a surface: EGL_KHR_surfaceless_context, which the flag says is there.
    if (!Has_EGL_KHR_surfaceless_context ||
        !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        return Fail("the context cannot be made current without a surface");

    const int bound = es ? BindGLES2EntryPointsWithLookup(eglGetProcAddress)
                         : BindGLEntryPointsWithLookup(eglGetProcAddress);
    if (!bound) return Fail("GL could not be bound");
    std::printf("GL_VERSION: %s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    std::printf("context version: %d.%d\n", ContextVersion.Major, ContextVersion.Minor);

    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglTerminate(display);
    return 0;
}
