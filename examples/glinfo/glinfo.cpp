// glinfo: what the Quillworks GL binding finds in a context.
//
// With no option it opens a GLUT window, binds OpenGL through BindGLEntryPoints and prints the
// context's version, how many of the binding's version and extension flags are set and how many
// of its entry-point slots were bound. With --egl, --es1 or --es2 it makes a desktop GL, GL ES 1
// or GL ES 2 (or later) context through EGL instead, on a pbuffer with no window (on Mesa's
// surfaceless platform where there is one), binds it through BindGLEntryPointsWithLookup,
// BindGLES1EntryPointsWithLookup or BindGLES2EntryPointsWithLookup with eglGetProcAddress, and
// prints the same report. Exit status 0 when the binding succeeded, 1 when it did not (or no
// such context could be made), 2 on a usage error. GLUT's own options (-display, ...) are taken
// as usual when there is a window.
//
//     glinfo
//     GL_VERSION: 4.5 (Compatibility Profile) Mesa 22.3.6
//     ...
//     context version: 4.5 (desktop GL)
//     version flags set: 18 of 24
//     glinfo --es2
//     GL_VERSION: OpenGL ES 3.2 Mesa 22.3.6
#include <quillworks/gl_binding.h>  // first: before any GL, GLU or GLUT header

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/freeglut.h>

#include <cstdio>
#include <cstring>

namespace {

// Every flag that the installed headers declare, listed from them at build time.
struct FlagEntry {
    const char* name;
    const int* value;
};

constexpr FlagEntry Flags[] = {
#define GLINFO_FLAG(name) {#name, &name},
#define GLINFO_SLOT(name)
#include "glinfo_names.inc"
#undef GLINFO_FLAG
#undef GLINFO_SLOT
};

bool IsVersionFlag(const char* name) {
    return std::strncmp(name, "Has_GL_VERSION_", 15) == 0 ||
           std::strncmp(name, "Has_GL_ES_VERSION_", 18) == 0;
}

// Counts the slots that hold an address, of all the slots the headers declare.
void CountSlots(int* bound, int* total) {
    *bound = 0;
    *total = 0;
#define GLINFO_FLAG(name)
#define GLINFO_SLOT(name) \
    *bound += name != nullptr; \
    ++*total;
#include "glinfo_names.inc"
#undef GLINFO_FLAG
#undef GLINFO_SLOT
}

const char* ContextString(GLenum name) {
    const GLubyte* s = glGetString ? glGetString(name) : nullptr;
    return s ? reinterpret_cast<const char*>(s) : "(none)";
}

// The report of whichever binding ran last. It reads only the binding's state and the current
// context, so it serves any way of making one.
void PrintReport(std::FILE* out) {
    int versionFlags = 0, versionFlagsSet = 0, extensionFlags = 0, extensionFlagsSet = 0;
    for (const FlagEntry& flag : Flags) {
        if (IsVersionFlag(flag.name)) {
            ++versionFlags;
            versionFlagsSet += *flag.value != 0;
        } else {
            ++extensionFlags;
            extensionFlagsSet += *flag.value != 0;
        }
    }
    int slotsBound, slots;
    CountSlots(&slotsBound, &slots);

    std::fprintf(out, "GL_VERSION: %s\n", ContextString(GL_VERSION));
    std::fprintf(out, "GL_RENDERER: %s\n", ContextString(GL_RENDERER));
    std::fprintf(out, "context version: %d.%d (%s)\n", ContextVersion.Major, ContextVersion.Minor,
                 ContextIsGLES ? "GL ES" : "desktop GL");
    std::fprintf(out, "version flags set: %d of %d\n", versionFlagsSet, versionFlags);
    std::fprintf(out, "extension flags set: %d of %d\n", extensionFlagsSet, extensionFlags);
    std::fprintf(out, "slots bound: %d of %d\n", slotsBound, slots);
}

// A small window whose context is current when this returns (GLUT ends the program when it
// cannot make one). Takes GLUT's options out of argv.
void OpenWindow(int* argc, char** argv) {
    glutInit(argc, argv);
    glutInitDisplayMode(GLUT_RGB);
    glutInitWindowSize(64, 64);
    glutCreateWindow("glinfo");
}

// A context made through EGL instead of a window, and the binding that goes with its API.
struct EglMode {
    const char* option;
    const char* api;  // for messages
    EGLenum bindApi;
    EGLint renderable;    // the config's EGL_RENDERABLE_TYPE bit
    EGLint majorVersion;  // EGL_CONTEXT_MAJOR_VERSION, 0 for the default
    int (*bind)(EntryPointFunctionLookup lookup);
};

const EglMode EglModes[] = {
    {"--egl", "desktop GL", EGL_OPENGL_API, EGL_OPENGL_BIT, 0, &BindGLEntryPointsWithLookup},
    {"--es1", "GL ES 1", EGL_OPENGL_ES_API, EGL_OPENGL_ES_BIT, 1, &BindGLES1EntryPointsWithLookup},
    {"--es2", "GL ES 2", EGL_OPENGL_ES_API, EGL_OPENGL_ES2_BIT, 2, &BindGLES2EntryPointsWithLookup},
};

// Makes a context of the mode's API current on a 1 x 1 pbuffer; false when EGL cannot. The
// display and the context live until the program ends.
bool MakeEglContext(const EglMode& mode) {
    EGLDisplay display = EGL_NO_DISPLAY;
    const char* platforms = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (platforms && std::strstr(platforms, "EGL_MESA_platform_surfaceless")) {
        display =
            eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    if (display == EGL_NO_DISPLAY) display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return false;
    if (!eglBindAPI(mode.bindApi)) return false;
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                             mode.renderable, EGL_NONE};
    EGLConfig config;
    EGLint configs = 0;
    if (!eglChooseConfig(display, wanted, &config, 1, &configs) || configs < 1) return false;
    const EGLint version[] = {EGL_CONTEXT_MAJOR_VERSION, mode.majorVersion, EGL_NONE};
    const EGLint none[] = {EGL_NONE};
    const EGLContext context =
        eglCreateContext(display, config, EGL_NO_CONTEXT, mode.majorVersion ? version : none);
    const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    const EGLSurface surface = eglCreatePbufferSurface(display, config, size);
    return context != EGL_NO_CONTEXT && surface != EGL_NO_SURFACE &&
           eglMakeCurrent(display, surface, surface, context);
}

int RunEgl(const EglMode& mode) {
    if (!MakeEglContext(mode)) {
        std::fprintf(stderr, "glinfo: cannot make a %s context through EGL (EGL error 0x%04x)\n",
                     mode.api, eglGetError());
        return 1;
    }
    if (!mode.bind(&eglGetProcAddress)) {
        std::fprintf(stderr, "glinfo: cannot bind %s through eglGetProcAddress\n", mode.api);
        return 1;
    }
    PrintReport(stdout);
    return 0;
}

int Usage() {
    std::fprintf(stderr, "usage: glinfo [GLUT options] | glinfo --egl | --es1 | --es2\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // An EGL option comes alone; anything else is for GLUT.
    for (const EglMode& mode : EglModes) {
        if (argc >= 2 && std::strcmp(argv[1], mode.option) == 0) {
            return argc == 2 ? RunEgl(mode) : Usage();
        }
    }
    OpenWindow(&argc, argv);
    if (argc > 1) return Usage();
    if (!BindGLEntryPoints()) {
        std::fprintf(stderr,
                     "glinfo: cannot bind OpenGL: no libGL, or no version in its context\n");
        return 1;
    }
    PrintReport(stdout);
    return 0;
}
