// gl_needs.cpp: the GL entry points the demo calls, checked once after binding.

#include "gl_binding.h"

#include "engine.h"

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
        std::fprintf(stderr, "Error: the demo needs OpenGL %s (for %s); this context has %d.%d\n",
                     need->Version, need->Name, ContextVersion.Major, ContextVersion.Minor);
    else
        std::fprintf(stderr, "Error: this OpenGL %d.%d context has no %s\n", ContextVersion.Major,
                     ContextVersion.Minor, need->Name);
    return false;
}
