#include "gl_recorder.h"

std::vector<GLCall> Calls;
RecordedState GL;

namespace {

// A double holds each float, 32-bit integer and enum value exactly, so one argument type serves
// all calls without loss.
void Log(const char* name, std::vector<double> args = {}) {
    Calls.push_back({name, std::move(args)});
}

void SetEnabled(GLenum cap, bool on) {
    if (on)
        GL.enabled.insert(cap);
    else
        GL.enabled.erase(cap);
}

}  // namespace

void ClearCalls() {
    // Only the log is emptied. The recorded state, the extension flags and the function pointers
    // keep their values, unlike after InstallRecorder.
    Calls.clear();
}

void InstallRecorder() {
    Calls.clear();
    GL = RecordedState{};
    // Both ways of setting a window position are offered by default. A test for an older context
    // clears the flags after this call.
    Has_GL_VERSION_1_4 = 1;
    Has_GL_ARB_window_pos = 1;

    glBegin = [](GLenum mode) { Log("glBegin", {double(mode)}); };
    glEnd = [] { Log("glEnd"); };
    glVertex3f = [](GLfloat x, GLfloat y, GLfloat z) { Log("glVertex3f", {x, y, z}); };
    glNormal3f = [](GLfloat x, GLfloat y, GLfloat z) { Log("glNormal3f", {x, y, z}); };
    glPushMatrix = [] {
        Log("glPushMatrix");
        ++GL.matrixDepth;
    };
    glPopMatrix = [] {
        Log("glPopMatrix");
        // The depth may go below zero. A stray pop at depth 0 records -1 as the lowest, and a
        // later push brings the depth back to 0 but leaves that mark.
        if (--GL.matrixDepth < GL.lowestDepth) GL.lowestDepth = GL.matrixDepth;
    };
    glTranslatef = [](GLfloat x, GLfloat y, GLfloat z) { Log("glTranslatef", {x, y, z}); };
    glRotatef = [](GLfloat a, GLfloat x, GLfloat y, GLfloat z) { Log("glRotatef", {a, x, y, z}); };
    glMultMatrixf = [](const GLfloat* m) { Log("glMultMatrixf", std::vector<double>(m, m + 16)); };
    glEnable = [](GLenum cap) {
        Log("glEnable", {double(cap)});
        SetEnabled(cap, true);
    };
    glDisable = [](GLenum cap) {
        Log("glDisable", {double(cap)});
        SetEnabled(cap, false);
    };
    glIsEnabled = [](GLenum cap) -> GLboolean {
        Log("glIsEnabled", {double(cap)});
        // The answer comes from the recorded state, so code that asks before changing a capability
        // takes the same branch as on a real context. A capability that was never enabled reads as
        // off.
        return GL.enabled.count(cap) ? GL_TRUE : GL_FALSE;
    };
    glColor3f = [](GLfloat r, GLfloat g, GLfloat b) {
        Log("glColor3f", {r, g, b});
        GL.colour[0] = r, GL.colour[1] = g, GL.colour[2] = b, GL.colour[3] = 1.0f;
    };
    glColor4fv = [](const GLfloat* c) {
        Log("glColor4fv", {c[0], c[1], c[2], c[3]});
        for (int i = 0; i < 4; ++i) GL.colour[i] = c[i];
    };
    glMaterialfv = [](GLenum face, GLenum pname, const GLfloat* v) {
        // Four values are read whatever pname is, so the caller's array must hold at least four.
        Log("glMaterialfv", {double(face), double(pname), v[0], v[1], v[2], v[3]});
    };
    glMaterialf = [](GLenum face, GLenum pname, GLfloat v) {
        Log("glMaterialf", {double(face), double(pname), v});
    };
    glLineWidth = [](GLfloat w) {
        Log("glLineWidth", {w});
        GL.lineWidth = w;
    };
    glDepthMask = [](GLboolean on) {
        Log("glDepthMask", {double(on)});
        GL.depthMask = on;
    };
    glPolygonMode = [](GLenum face, GLenum mode) {
        Log("glPolygonMode", {double(face), double(mode)});
        GL.polygonMode = mode;
    };
    glLightModelfv = [](GLenum pname, const GLfloat* v) {
        Log("glLightModelfv", {double(pname), v[0], v[1], v[2], v[3]});
        if (pname == GL_LIGHT_MODEL_AMBIENT)
            for (int i = 0; i < 4; ++i) GL.ambient[i] = v[i];
    };
    glClear = [](GLbitfield mask) { Log("glClear", {double(mask)}); };
    glCallList = [](GLuint list) { Log("glCallList", {double(list)}); };
    glGenLists = [](GLsizei range) -> GLuint {
        Log("glGenLists", {double(range)});
        const GLuint first = GL.nextListName;
        // The counter only moves forward, so names are not handed out again after deletion until
        // the recorder is reinstalled.
        GL.nextListName += range;
        for (GLsizei i = 0; i < range; ++i) GL.liveLists.insert(first + i);
        return first;
    };
    glNewList = [](GLuint list, GLenum mode) {
        Log("glNewList", {double(list), double(mode)});
        // Calls made while a list is being compiled are logged like any others, and glCallList
        // does not replay them.
        GL.compiling = list;
    };
    glEndList = [] {
        Log("glEndList");
        GL.compiling = 0;
    };
    glDeleteLists = [](GLuint list, GLsizei range) {
        Log("glDeleteLists", {double(list), double(range)});
        for (GLsizei i = 0; i < range; ++i) GL.liveLists.erase(list + i);
    };
    glWindowPos2iARB = [](GLint x, GLint y) {
        Log("glWindowPos2iARB", {double(x), double(y)});
        GL.rasterX = x, GL.rasterY = y;
    };
    glWindowPos2i = [](GLint x, GLint y) {
        Log("glWindowPos2i", {double(x), double(y)});
        GL.rasterX = x, GL.rasterY = y;
    };
    // The raster fields stay untouched here because real GL passes this position through the
    // current matrices, so x and y need not be window pixels.
    glRasterPos2i = [](GLint x, GLint y) { Log("glRasterPos2i", {double(x), double(y)}); };
    glViewport = [](GLint x, GLint y, GLsizei w, GLsizei h) {
        Log("glViewport", {double(x), double(y), double(w), double(h)});
    };
    glMatrixMode = [](GLenum mode) { Log("glMatrixMode", {double(mode)}); };
    glLoadIdentity = [] { Log("glLoadIdentity"); };
    glFrustum = [](GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
        Log("glFrustum", {l, r, b, t, n, f});
    };
    glOrtho = [](GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
        Log("glOrtho", {l, r, b, t, n, f});
    };
}

int CountCalls(const std::string& name) {
    int n = 0;
    for (const GLCall& c : Calls) n += c.name == name;
    return n;
}

std::vector<GLCall> CallsNamed(const std::string& name) {
    std::vector<GLCall> out;
    for (const GLCall& c : Calls)
        if (c.name == name) out.push_back(c);
    return out;
}

std::vector<std::string> CallNames() {
    std::vector<std::string> out;
    for (const GLCall& c : Calls) out.push_back(c.name);
    return out;
}

std::vector<Batch> Batches() {
    std::vector<Batch> out;
    // This is GL's initial normal. The current normal carries over from one batch to the next, and
    // one set before glBegin applies to the vertices inside.
    std::vector<float> normal = {0, 0, 1};
    bool open = false;
    for (const GLCall& c : Calls) {
        if (c.name == "glNormal3f") {
            normal = {float(c.args[0]), float(c.args[1]), float(c.args[2])};
        } else if (c.name == "glBegin") {
            out.push_back({GLenum(c.args[0]), {}, {}});
            open = true;
        } else if (c.name == "glEnd") {
            open = false;
        } else if (c.name == "glVertex3f" && open) {
            // Vertices keep the coordinates they were given, with no matrix applied. Those outside
            // a begin and end pair are dropped, which also means a batch exists whenever back() is
            // used.
            out.back().vertices.push_back({float(c.args[0]), float(c.args[1]), float(c.args[2])});
            out.back().normals.push_back(normal);
        }
    }
    return out;
}
