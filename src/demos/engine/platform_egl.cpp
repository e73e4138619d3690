// platform_egl.cpp: the demo without a display. An EGL context of desktop GL (compatibility
// profile, for the fixed-function pipeline) made current with no surface at all, drawing into a
// framebuffer object of the asked size. libEGL is opened at run time, like libGL, so the demo
// needs neither at link time. Built without EGL's headers, the platform is there but only says
// so, so that libpng stays the one library the demo's build needs beyond GL's.

#include "gl_binding.h"

#include "bitmap_font.h"
#include "engine.h"
#include "platform.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>

#if __has_include(<EGL/egl.h>)
#include <EGL/egl.h>
#include <EGL/eglext.h>
#define ENGINE_HAS_EGL 1
#endif

namespace {

// Our state: the framebuffer, its size and the clock's start.
constexpr char Me[] = "engine: --offscreen";
GLuint Framebuffer = 0;
int32_t Width = 0, Height = 0;
std::chrono::steady_clock::time_point Start;

#ifdef ENGINE_HAS_EGL

// The entry points of libEGL this file calls.
struct EglFunctions {
    PFNEGLGETPROCADDRESSPROC GetProcAddress;
    PFNEGLQUERYSTRINGPROC QueryString;
    PFNEGLGETDISPLAYPROC GetDisplay;
    PFNEGLINITIALIZEPROC Initialize;
    PFNEGLBINDAPIPROC BindAPI;
    PFNEGLCHOOSECONFIGPROC ChooseConfig;
    PFNEGLCREATECONTEXTPROC CreateContext;
    PFNEGLMAKECURRENTPROC MakeCurrent;
    PFNEGLGETERRORPROC GetError;
};

EglFunctions Egl = {};

template <typename F>
bool Find(void* library, const char* name, F* f) {
    *f = reinterpret_cast<F>(dlsym(library, name));
    return *f != nullptr;
}

bool LoadEgl() {
    // Kept open for the whole run: the context's functions live in it and its driver.
    void* library = dlopen("libEGL.so.1", RTLD_NOW | RTLD_GLOBAL);
    if (!library) {
        std::fprintf(stderr, "%s: cannot open libEGL.so.1 (%s)\n", Me, dlerror());
        return false;
    }
    if (Find(library, "eglGetProcAddress", &Egl.GetProcAddress) &&
        Find(library, "eglQueryString", &Egl.QueryString) &&
        Find(library, "eglGetDisplay", &Egl.GetDisplay) &&
        Find(library, "eglInitialize", &Egl.Initialize) &&
        Find(library, "eglBindAPI", &Egl.BindAPI) &&
        Find(library, "eglChooseConfig", &Egl.ChooseConfig) &&
        Find(library, "eglCreateContext", &Egl.CreateContext) &&
        Find(library, "eglMakeCurrent", &Egl.MakeCurrent) &&
        Find(library, "eglGetError", &Egl.GetError))
        return true;
    std::fprintf(stderr, "%s: libEGL.so.1 lacks an EGL 1.4 entry point\n", Me);
    return false;
}

// Mesa's surfaceless platform needs no display server and no device; else EGL's default.
EGLDisplay OpenDisplay() {
    const char* clientExtensions = Egl.QueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (clientExtensions && std::strstr(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        const auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            Egl.GetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay) {
            const EGLDisplay d =
                getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            if (d != EGL_NO_DISPLAY) return d;
        }
    }
    return Egl.GetDisplay(EGL_DEFAULT_DISPLAY);
}

bool OpenOffscreen(int*, char**, int width, int height) {
    if (!LoadEgl()) return false;
    const EGLDisplay display = OpenDisplay();
    if (display == EGL_NO_DISPLAY || !Egl.Initialize(display, nullptr, nullptr)) {
        std::fprintf(stderr, "%s: no EGL display (EGL error 0x%04x)\n", Me, Egl.GetError());
        return false;
    }
    const char* extensions = Egl.QueryString(display, EGL_EXTENSIONS);
    if (!extensions || !std::strstr(extensions, "EGL_KHR_surfaceless_context")) {
        std::fprintf(stderr, "%s: EGL cannot make a context current without a surface\n", Me);
        return false;
    }
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                             EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    // Desktop GL with its fixed-function pipeline: the compatibility profile.
    const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    EGLContext context = EGL_NO_CONTEXT;
    if (Egl.BindAPI(EGL_OPENGL_API) && Egl.ChooseConfig(display, wanted, &config, 1, &configs) &&
        configs > 0)
        context = Egl.CreateContext(display, config, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT ||
        !Egl.MakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        std::fprintf(stderr, "%s: no desktop OpenGL context through EGL (EGL error 0x%04x)\n", Me,
                     Egl.GetError());
        return false;
    }
    Width = width;
    Height = height;
    Start = std::chrono::steady_clock::now();
    return true;
}

void* LookUp(const char* name) {
    return reinterpret_cast<void*>(Egl.GetProcAddress(name));
}

int BindOffscreen() {
    return BindGLEntryPointsWithLookup(LookUp);
}

#else

bool OpenOffscreen(int*, char**, int, int) {
    std::fprintf(stderr, "%s: this engine was built without EGL's headers (Debian: libegl-dev)\n",
                 Me);
    return false;
}

int BindOffscreen() {
    return 0;
}

#endif

// A colour and a depth renderbuffer, as the window's RGB, depth-buffered visual has.
bool MakeFramebuffer() {
    if (!Has_GL_VERSION_3_0 && !Has_GL_ARB_framebuffer_object) {
        std::fprintf(stderr, "%s: the context has no framebuffer objects (OpenGL 3.0)\n", Me);
        return false;
    }
    GLuint buffers[2];
    glGenRenderbuffers(2, buffers);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, Width, Height);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, Width, Height);
    glGenFramebuffers(1, &Framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, Framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        std::fprintf(stderr, "%s: the driver cannot draw into a %dx%d framebuffer\n", Me, Width,
                     Height);
        return false;
    }
    // The window gets its first viewport and projection from its reshape callback.
    ReshapeWindow(Width, Height);
    return true;
}

void NoInput() {}

bool Idle = false;

void SetOffscreenIdle(bool on) {
    Idle = on;
}

// Frames one after the other; the run ends inside a frame (FinishFrame).
void RunOffscreen() {
    for (;;) {
        if (Idle) IdleStep();
        DrawScene();
    }
}

void NothingPending() {}

int32_t OffscreenElapsedMs() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - Start);
    return int32_t(ms.count());
}

// Nothing to show: the frame is finished when GL is.
void FinishOffscreenFrame() {
    glFinish();
}

void NoRedisplay() {}

void NoWindow(int32_t) {}

}  // namespace

const Platform EglPlatform = {
    .Backend = "egl",
    .Name = "offscreen",
    .Windowed = false,
    .Open = OpenOffscreen,
    .Bind = BindOffscreen,
    .Prepare = MakeFramebuffer,
    .InstallInput = NoInput,
    .SetIdle = SetOffscreenIdle,
    .Run = RunOffscreen,
    .PumpEvents = NothingPending,
    .ElapsedMs = OffscreenElapsedMs,
    .SwapBuffers = FinishOffscreenFrame,
    .DrawText = DrawBitmapText,
    .PostRedisplay = NoRedisplay,
    .DestroyWindow = NoWindow,
    .DrawBuffer = GL_COLOR_ATTACHMENT0,
};
