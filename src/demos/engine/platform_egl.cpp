// platform_egl.cpp: the demo without a display. An EGL context of desktop GL (compatibility
// profile, for the fixed-function pipeline) drawing into a pbuffer of the asked size. A pbuffer,
// not a framebuffer object: Mesa keeps the window system's buffers (a window's, a pbuffer's) top
// row first and framebuffer objects bottom row first, and its line rasteriser does not light the
// same pixels both ways up, so only a pbuffer draws the wireframe the window draws. libEGL is
// opened at run time, like libGL, so the demo needs neither at link time. Built without EGL's
// headers, the platform is there but only says so, so that libpng stays the one library the
// demo's build needs beyond GL's.

#include "gl_binding.h"

#include "bitmap_font.h"
#include "engine.h"
#include "platform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <dlfcn.h>
#include <vector>

#if __has_include(<EGL/egl.h>)
#include <EGL/egl.h>
#include <EGL/eglext.h>
#define ENGINE_HAS_EGL 1
#endif

namespace {

// Our state: the pbuffer's size and the clock's start.
constexpr char Me[] = "engine: --offscreen";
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
    PFNEGLGETCONFIGATTRIBPROC GetConfigAttrib;
    PFNEGLCREATECONTEXTPROC CreateContext;
    PFNEGLCREATEPBUFFERSURFACEPROC CreatePbufferSurface;
    PFNEGLMAKECURRENTPROC MakeCurrent;
    PFNEGLGETERRORPROC GetError;
};

EglFunctions Egl = {};

// EGL's error codes by name, for the messages.
struct EglError {
    EGLint Code;
    const char* Name;
};
#define EGL_ERROR_ROW(name) {name, #name},
constexpr EglError EglErrors[] = {
    EGL_ERROR_ROW(EGL_SUCCESS) EGL_ERROR_ROW(EGL_NOT_INITIALIZED) EGL_ERROR_ROW(EGL_BAD_ACCESS)
    EGL_ERROR_ROW(EGL_BAD_ALLOC) EGL_ERROR_ROW(EGL_BAD_ATTRIBUTE) EGL_ERROR_ROW(EGL_BAD_CONFIG)
    EGL_ERROR_ROW(EGL_BAD_CONTEXT) EGL_ERROR_ROW(EGL_BAD_CURRENT_SURFACE)
    EGL_ERROR_ROW(EGL_BAD_DISPLAY) EGL_ERROR_ROW(EGL_BAD_MATCH) EGL_ERROR_ROW(EGL_BAD_NATIVE_PIXMAP)
    EGL_ERROR_ROW(EGL_BAD_NATIVE_WINDOW) EGL_ERROR_ROW(EGL_BAD_PARAMETER)
    EGL_ERROR_ROW(EGL_BAD_SURFACE) EGL_ERROR_ROW(EGL_CONTEXT_LOST)
};
#undef EGL_ERROR_ROW

// The last EGL error by name ("EGL_BAD_MATCH"), or its number when EGL has no name for it.
std::string LastEglError() {
    const EGLint code = Egl.GetError();
    for (const EglError& e : EglErrors)
        if (e.Code == code) return e.Name;
    char number[16];
    std::snprintf(number, sizeof number, "0x%04x", unsigned(code));
    return number;
}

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
        Find(library, "eglGetConfigAttrib", &Egl.GetConfigAttrib) &&
        Find(library, "eglCreateContext", &Egl.CreateContext) &&
        Find(library, "eglCreatePbufferSurface", &Egl.CreatePbufferSurface) &&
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

// The config GLX gives GLUT's RGB, double-buffered, depth-buffered window on Mesa: 8 bits a
// colour, no alpha or samples, the deepest depth buffer (GLX sorts depth deepest first), no
// stencil. Null when no config has 8 bits a colour and a depth buffer.
EGLConfig ChooseWindowLikeConfig(EGLDisplay display) {
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                             EGL_RED_SIZE,     8,               EGL_GREEN_SIZE,      8,
                             EGL_BLUE_SIZE,    8,               EGL_DEPTH_SIZE,      1,
                             EGL_NONE};
    EGLint count = 0;
    if (!Egl.ChooseConfig(display, wanted, nullptr, 0, &count) || count <= 0) return nullptr;
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    if (!Egl.ChooseConfig(display, wanted, configs.data(), count, &count)) return nullptr;
    EGLConfig best = nullptr;
    EGLint bestRank[3] = {};
    for (EGLint i = 0; i < count; ++i) {
        const auto get = [&](EGLint attribute) {
            EGLint value = 0;
            Egl.GetConfigAttrib(display, configs[size_t(i)], attribute, &value);
            return value;
        };
        if (get(EGL_RED_SIZE) != 8 || get(EGL_GREEN_SIZE) != 8 || get(EGL_BLUE_SIZE) != 8 ||
            get(EGL_SAMPLES) != 0)
            continue;
        // Most important first: no alpha, the depth, no stencil.
        const EGLint rank[3] = {-get(EGL_ALPHA_SIZE), get(EGL_DEPTH_SIZE), -get(EGL_STENCIL_SIZE)};
        if (!best || std::lexicographical_compare(bestRank, bestRank + 3, rank, rank + 3)) {
            best = configs[size_t(i)];
            std::copy_n(rank, 3, bestRank);
        }
    }
    return best;
}

bool OpenOffscreen(int*, char**, int width, int height) {
    if (!LoadEgl()) return false;
    const EGLDisplay display = OpenDisplay();
    if (display == EGL_NO_DISPLAY || !Egl.Initialize(display, nullptr, nullptr)) {
        std::fprintf(stderr, "%s: no EGL display (%s)\n", Me, LastEglError().c_str());
        return false;
    }
    if (!Egl.BindAPI(EGL_OPENGL_API)) {
        std::fprintf(stderr, "%s: EGL offers no desktop OpenGL (%s)\n", Me,
                     LastEglError().c_str());
        return false;
    }
    const EGLConfig config = ChooseWindowLikeConfig(display);
    if (!config) {
        std::fprintf(stderr, "%s: EGL has no pbuffer of 8 bits a colour with a depth buffer\n", Me);
        return false;
    }
    // Desktop GL with its fixed-function pipeline: the compatibility profile.
    const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    const EGLContext context = Egl.CreateContext(display, config, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        std::fprintf(stderr, "%s: no desktop OpenGL context through EGL (%s)\n", Me,
                     LastEglError().c_str());
        return false;
    }
    const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    const EGLSurface pbuffer = Egl.CreatePbufferSurface(display, config, size);
    if (pbuffer == EGL_NO_SURFACE || !Egl.MakeCurrent(display, pbuffer, pbuffer, context)) {
        std::fprintf(stderr, "%s: the driver cannot draw into a %dx%d pbuffer (%s)\n",
                     Me, width, height, LastEglError().c_str());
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

// The window gets its first viewport and projection from its reshape callback.
bool FirstReshape() {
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
    // A window's run begins with its reshape; so does this one, so that traces match.
    ReshapeWindow(Width, Height);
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
    .Prepare = FirstReshape,
    .InstallInput = NoInput,
    .SetIdle = SetOffscreenIdle,
    .Run = RunOffscreen,
    .PumpEvents = NothingPending,
    .ElapsedMs = OffscreenElapsedMs,
    .SwapBuffers = FinishOffscreenFrame,
    .DrawText = DrawBitmapText,
    .PostRedisplay = NoRedisplay,
    .DestroyWindow = NoWindow,
    .DrawBuffer = GL_BACK,
};
