// gl_needs.cpp: the GL entry points the demo calls, checked once after binding.

#include "gl_binding.h"

#include "engine.h"
#include "platform.h"

#include <cstdio>
#include <iterator>

// The entry points by the version that brings them, in the order the check walks them.
// The texture loader asks for the largest texture (glGetIntegerv) before it decodes.
// clang-format off
#define GL_NEEDS_1_1(X) X(glGenTextures) X(glBindTexture)
#define GL_NEEDS_1_0(X) \
    X(glBegin)         X(glBlendFunc)     X(glCallList)      X(glClear)         X(glClearColor)    \
    X(glColor3f)       X(glColor4fv)      X(glDeleteLists)   X(glDepthMask)     X(glDisable)       \
    X(glEnable)        X(glEnd)           X(glEndList)       X(glFrustum)       X(glGenLists)      \
    X(glGetError)      X(glIsEnabled)     X(glLightModelfv)  X(glLightfv)       X(glLineWidth)     \
    X(glLoadIdentity)  X(glMaterialf)     X(glMaterialfv)    X(glMatrixMode)    X(glMultMatrixf)   \
    X(glNewList)       X(glNormal3f)      X(glOrtho)         X(glPolygonMode)   X(glPopMatrix)     \
    X(glPushMatrix)    X(glRasterPos2i)   X(glRotatef)       X(glTexGeni)       X(glTexParameteri) \
    X(glTranslatef)    X(glVertex3f)      X(glViewport)      X(glGetIntegerv)

// One row per entry point: its registry name, the version that brings it, that version's flag.
// A flag alone is not enough (a slot of its group may have stayed null), and neither is a slot
// alone: the lookup may hand out a stub for any name, bound or not. The slot's test is a
// lambda, since a slot is a member of the binding's slot record, which not every compiler takes
// as a template argument.
// The name is made text at the first step: the second sees the slot the name expands to.
#define GL_NEED(major, minor, text, slot) \
    {text, #major "." #minor, &Has_GL_VERSION_##major##_##minor, [] { return slot != nullptr; }},
#define GL_NEED_1_1(name) GL_NEED(1, 1, #name, name)
#define GL_NEED_1_0(name) GL_NEED(1, 0, #name, name)
// clang-format on

// The texture objects of 1.1 come first: an older context hears of the version the demo needs.
const GLNeed GLNeeds[GLNeedCount] = {GL_NEEDS_1_1(GL_NEED_1_1) GL_NEEDS_1_0(GL_NEED_1_0)};
static_assert(std::size(GLNeeds) == GLNeedCount);

#undef GL_NEED_1_0
#undef GL_NEED_1_1
#undef GL_NEED
#undef GL_NEEDS_1_0
#undef GL_NEEDS_1_1

const GLNeed* FirstUnmetGLNeed() {
    for (const GLNeed& need : GLNeeds)
        if (!*need.VersionFlag || !need.Bound()) return &need;
    return nullptr;
}

bool CheckGLNeeds() {
    const GLNeed* need = FirstUnmetGLNeed();
    if (!need) return true;
    if (!*need->VersionFlag)
        std::fprintf(stderr, "engine: the demo needs OpenGL %s (for %s); this context has %d.%d\n",
                     need->Version, need->Name, ContextVersion.Major, ContextVersion.Minor);
    else
        std::fprintf(stderr, "engine: this OpenGL %d.%d context has no %s\n", ContextVersion.Major,
                     ContextVersion.Minor, need->Name);
    return false;
}

const char* GLText(uint32_t name) {
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "unknown";
}

void PrintGLInfo(std::FILE* out, const char* texture) {
    std::fprintf(out, "GL_RENDERER   = %s\n", GLText(GL_RENDERER));
    std::fprintf(out, "GL_VERSION    = %s\n", GLText(GL_VERSION));
    std::fprintf(out, "GL_VENDOR     = %s\n", GLText(GL_VENDOR));
    if (Has_GL_VERSION_2_0)
        std::fprintf(out, "GL_SHADING_LANGUAGE_VERSION = %s\n", GLText(GL_SHADING_LANGUAGE_VERSION));
    // A compatibility context answers the whole list at once; glGetStringi is 3.0's way.
    std::fprintf(out, "GL_EXTENSIONS =");
    if (const GLubyte* all = glGetString(GL_EXTENSIONS)) {
        std::fprintf(out, " %s", reinterpret_cast<const char*>(all));
    } else if (glGetStringi) {
        GLint count = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i)
            if (const GLubyte* name = glGetStringi(GL_EXTENSIONS, GLuint(i)))
                std::fprintf(out, " %s", reinterpret_cast<const char*>(name));
    }
    std::fprintf(out, "\n");
    std::fprintf(out, "engine: OpenGL %d.%d%s through the %s platform (%s)\n", ContextVersion.Major,
                 ContextVersion.Minor, ContextIsGLES ? " ES" : "", ThePlatform->Backend,
                 ThePlatform->Name);
    // The info line's three ways to its place, as DrawInfoLine picks them.
    std::fprintf(out, "engine: info line placed by %s\n",
                 Has_GL_ARB_window_pos && glWindowPos2iARB ? "glWindowPos2iARB (GL_ARB_window_pos)"
                 : Has_GL_VERSION_1_4 && glWindowPos2i     ? "glWindowPos2i (OpenGL 1.4)"
                                                           : "glRasterPos2i through a pixel projection");
    std::fprintf(out, "engine: reflection texture %s\n", texture);
}
