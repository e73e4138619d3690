// gl_needs.cpp: the GL entry points the demo calls, checked once after binding.

#include "gl_binding.h"

#include "engine.h"

#include <cstdio>
#include <iterator>

// One row per entry point: its registry name, the version that brings it, that version's flag.
// A flag alone is not enough (a slot of its group may have stayed null), and neither is a slot
// alone: the lookup may hand out a stub for any name, bound or not. The slot's test is a
// lambda, since a slot is a member of the binding's slot record, which not every compiler takes
// as a template argument.
// clang-format off
#define GL_NEED(major, minor, name) \
    {#name, #major "." #minor, &Has_GL_VERSION_##major##_##minor, [] { return name != nullptr; }}
// clang-format on

// The texture objects of 1.1 come first: an older context hears of the version the demo needs.
const GLNeed GLNeeds[GLNeedCount] = {
    GL_NEED(1, 1, glGenTextures), GL_NEED(1, 1, glBindTexture),

    GL_NEED(1, 0, glBegin),       GL_NEED(1, 0, glBlendFunc),     GL_NEED(1, 0, glCallList),
    GL_NEED(1, 0, glClear),       GL_NEED(1, 0, glClearColor),    GL_NEED(1, 0, glColor3f),
    GL_NEED(1, 0, glColor4fv),    GL_NEED(1, 0, glDeleteLists),   GL_NEED(1, 0, glDepthMask),
    GL_NEED(1, 0, glDisable),     GL_NEED(1, 0, glEnable),        GL_NEED(1, 0, glEnd),
    GL_NEED(1, 0, glEndList),     GL_NEED(1, 0, glFrustum),       GL_NEED(1, 0, glGenLists),
    GL_NEED(1, 0, glGetError),    GL_NEED(1, 0, glIsEnabled),     GL_NEED(1, 0, glLightModelfv),
    GL_NEED(1, 0, glLightfv),     GL_NEED(1, 0, glLineWidth),     GL_NEED(1, 0, glLoadIdentity),
    GL_NEED(1, 0, glMaterialf),   GL_NEED(1, 0, glMaterialfv),    GL_NEED(1, 0, glMatrixMode),
    GL_NEED(1, 0, glMultMatrixf), GL_NEED(1, 0, glNewList),       GL_NEED(1, 0, glNormal3f),
    GL_NEED(1, 0, glOrtho),       GL_NEED(1, 0, glPolygonMode),   GL_NEED(1, 0, glPopMatrix),
    GL_NEED(1, 0, glPushMatrix),  GL_NEED(1, 0, glRasterPos2i),   GL_NEED(1, 0, glRotatef),
    GL_NEED(1, 0, glTexGeni),     GL_NEED(1, 0, glTexParameteri), GL_NEED(1, 0, glTranslatef),
    GL_NEED(1, 0, glVertex3f),    GL_NEED(1, 0, glViewport),
    // The texture loader asks for the largest texture before it decodes.
    GL_NEED(1, 0, glGetIntegerv),
};
static_assert(std::size(GLNeeds) == GLNeedCount);

#undef GL_NEED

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
