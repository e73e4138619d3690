// egl_binding: EGL found at run time, called by its registry names.
//
// The program links no EGL library. BindEGLEntryPoints opens the system's libEGL, finds every
// entry point of EGL 1.0 to 1.5 and of every extension that it reports, and fills one
// process-wide slot per command; code then calls EGL as usual:
//
//     #include "egl_binding.h"                 // in place of EGL/egl.h and EGL/eglext.h
//     BindEGLEntryPoints(EGL_NO_DISPLAY);      // the core, and the client extensions
//     EGLDisplay d = Has_EGL_EXT_platform_base
//         ? eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, NULL)
//         : eglGetDisplay(EGL_DEFAULT_DISPLAY);
//     eglInitialize(d, NULL, NULL);
//     BindEGLEntryPoints(d);                   // the display's version and extensions too
//     if (Has_EGL_KHR_image_base) eglCreateImageKHR(...);
//
// Contract
// - Every command of the registry egl.xml has a slot, reached by its name (a macro); a slot is
//   null until bound and stays null when the library has no such entry point. Each command's
//   pointer type PFN<NAME>PROC, the enumerants and a macro defined to 1 for every version and
//   extension are declared as EGL/egl.h and EGL/eglext.h declare them, so code written for
//   those builds with this header in their place (which must come before them).
// - BindEGLEntryPoints(display) opens "libEGL.so.1" once and keeps it loaded for the rest of the
//   process (nothing else may hold it: the program does not link it). Every call binds the
//   core, EGL 1.0 to 1.5, whatever the version, since a program needs eglGetDisplay and
//   eglInitialize before it has one; each name is asked of eglGetProcAddress, then of the
//   library's own symbols. Then every flag is written again: Has_<extension> is 1 when the
//   client extensions (eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS)) or the display's
//   extensions name it, and the groups of the extensions so flagged are bound.
// - The null display, EGL_NO_DISPLAY, binds what a client has before any display: the core,
//   the client extensions and their groups; the version flags follow the client version
//   (eglQueryString(EGL_NO_DISPLAY, EGL_VERSION), EGL 1.5), all 0 when it has none. A display
//   must be initialised: its version (EGL_VERSION, "1.5 ...") sets Has_EGL_VERSION_1_0 to
//   Has_EGL_VERSION_1_5, and its extensions are added to the client's.
// - Returns 1 on success; 0 when the library cannot be opened or has no eglQueryString, or when
//   a display other than EGL_NO_DISPLAY does not answer its version (the core and the client
//   extensions are bound all the same). An EGL error raised by the queries is cleared.
// - As with GL, a flag says what exists: a lookup may answer a name it does not implement
//   (glvnd's libEGL does), so test the flag before calling an extension's command.
// - Run it on one thread, before other threads call EGL through the slots.
#pragma once

#include "egl_api.h"

#ifdef __cplusplus
extern "C" {
#endif

int BindEGLEntryPoints(EGLDisplay display);

#ifdef __cplusplus
}  // extern "C"
#endif
