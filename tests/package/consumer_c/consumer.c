/* A C program that binds GL ES 2 in an EGL context without a window, passing eglGetProcAddress
   as it is, reads back the colour it cleared to, and hears of a faulty call through gl_debug's
   hook. Prints one line for the check to compare. */
#include <quillworks/gl_binding.h>
#include <quillworks/gl_debug.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <stdio.h>

/* Stays "nothing" in the printed line if the hook is never called. */
static char Heard[256] = "nothing";

static void Hear(const GLCall* call, void* user) {
    char text[128];
    (void)user;
    FormatGLCall(call, text, sizeof text);
    /* The text is copied into static storage because it is printed only after the hook has been
       removed. */
    snprintf(Heard, sizeof Heard, "%s in %s", GLErrorName(call->error), text);
}

int main(void) {
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT,     EGL_RED_SIZE,       8,
                                       EGL_GREEN_SIZE,      8,                  EGL_BLUE_SIZE,
                                       8,                   EGL_ALPHA_SIZE,     8,
                                       EGL_NONE};
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 2, EGL_NONE};
    /* A 4 x 4 surface, so the pixel read back at (1, 1) lies inside it. */
    const EGLint size[] = {EGL_WIDTH, 4, EGL_HEIGHT, 4, EGL_NONE};
    EGLDisplay display =
        eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, NULL);
    EGLConfig config;
    EGLint count = 0;
    /* The order matters: the display must be initialized before a config is chosen.
       eglChooseConfig can succeed with no match, leaving config unset, hence the test of count. */
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, NULL, NULL) ||
        !eglBindAPI(EGL_OPENGL_ES_API) ||
        !eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) {
        fprintf(stderr, "consumer_c: no surfaceless EGL display with a GL ES 2 config\n");
        return 1;
    }
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    EGLSurface surface = eglCreatePbufferSurface(display, config, size);
    if (context == EGL_NO_CONTEXT || surface == EGL_NO_SURFACE ||
        !eglMakeCurrent(display, surface, surface, context)) {
        fprintf(stderr, "consumer_c: cannot make a GL ES 2 context current\n");
        return 1;
    }

    /* The context is already current here, as the binding needs one to learn its version and
       extensions. */
    const int bound = BindGLES2EntryPointsWithLookup(eglGetProcAddress);
    /* Zeros differ from the cleared colour, which reads back as 255 0 255 255, so a read that did
       nothing shows in the output. */
    GLubyte pixel[4] = {0, 0, 0, 0};
    if (bound) {
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        SetGLCallHookMode(GLHookErrorsOnly);
        SetGLCallHook(Hear, NULL);
        /* 0x1234 is no capability of glEnable, so GL raises GL_INVALID_ENUM and the hook hears of
           it. */
        glEnable(0x1234);
        /* The hook goes before the printf, whose arguments are evaluated in no fixed order and
           include both Heard and a glGetError call. */
        SetGLCallHook(NULL, NULL);
    }
    printf("bound %d, GL ES %d, version 2.0 %d, pixel %d %d %d %d, by name %d, heard %s, then %s\n",
           bound, ContextIsGLES, Has_GL_ES_VERSION_2_0, pixel[0], pixel[1], pixel[2], pixel[3],
           GLExtensionSupported("GL_KHR_debug") == Has_GL_KHR_debug, Heard,
           GLErrorName(glGetError()));

    /* The context is released first, since EGL puts off destroying a surface or context while it
       is current. */
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroySurface(display, surface);
    eglDestroyContext(display, context);
    eglTerminate(display);
    return bound ? 0 : 1;
}
