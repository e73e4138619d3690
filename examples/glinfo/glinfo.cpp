// glinfo: what the Quillworks GL binding finds in a GLUT window's context.
//
// Opens a window, binds OpenGL through the installed binding and prints the context's version,
// how many of the binding's version and extension flags are set and how many of its entry-point
// slots were bound. Exit status 0 when the binding succeeded, 1 when it did not, 2 on a usage
// error. GLUT's own options (-display, ...) are taken as usual.
//
//     glinfo
//     GL_VERSION: 4.5 (Compatibility Profile) Mesa 22.3.6
//     ...
//     context version: 4.5
//     version flags set: 18 of 24
#include <quillworks/gl_binding.h>  // first: before any GL, GLU or GLUT header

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
    std::fprintf(out, "context version: %d.%d\n", ContextVersion.Major, ContextVersion.Minor);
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

}  // namespace

int main(int argc, char** argv) {
    OpenWindow(&argc, argv);
    if (argc > 1) {
        std::fprintf(stderr, "usage: glinfo [GLUT options]\n");
        return 2;
    }
    if (!BindGLEntryPoints()) {
        std::fprintf(stderr, "glinfo: cannot bind OpenGL: no libGL, or no version in its context\n");
        return 1;
    }
    PrintReport(stdout);
    return 0;
}
