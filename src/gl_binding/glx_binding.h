// glx_binding: GLX found at run time, called by its registry names.
//
// The program links no GL library. BindGLXEntryPoints opens the system's libGL, finds every
// entry point of GLX 1.0 to 1.4 and of every extension the display reports, and fills one
// process-wide slot per command; code then calls GLX as usual:
//
//     #include "glx_binding.h"                 // in place of GL/glx.h and GL/glxext.h
//     Display* x = XOpenDisplay(NULL);
//     if (!BindGLXEntryPoints(x, DefaultScreen(x))) exit(1);
//     if (Has_GLX_ARB_create_context)
//         context = glXCreateContextAttribsARB(x, config, 0, True, attributes);
//     if (Has_GLX_EXT_swap_control) glXSwapIntervalEXT(x, drawable, 1);
//
// Contract
// - Every command of the registry glx.xml has a slot, reached by its name (a macro); a slot is
//   null until bound and stays null when the library has no such entry point. Each command's
//   pointer type PFN<NAME>PROC, the enumerants and a macro defined to 1 for every version and
//   extension are declared as GL/glx.h and GL/glxext.h declare them, so code written for those
//   builds with this header in their place. It includes gl_binding.h (GLX's types use GL's)
//   and X11's Xlib.h and Xutil.h.
// - BindGLXEntryPoints(display, screen) opens "libGL.so.1" (else "libGLX.so.0") once and keeps
//   it loaded for the rest of the process. Every call binds the core, GLX 1.0 to 1.4, whatever
//   the version (glXQueryVersion is one of them); each name is asked of glXGetProcAddressARB,
//   then of the library's own symbols. Then every flag is written again: the version flags
//   from glXQueryVersion, Has_<extension> 1 when glXQueryExtensionsString(display, screen)
//   names it; the groups of the extensions so flagged are bound.
// - A null display binds the core only and clears every flag: versions and extensions belong
//   to a display. The result is then 0.
// - Returns 1 on success; 0 when the library cannot be opened or has no glXGetProcAddressARB,
//   for a null display, or when glXQueryVersion fails.
// - glvnd's glXGetProcAddressARB answers every name with a stub, implemented or not: only the
//   flags say what exists, so test the flag before calling an extension's command.
// - Run it on one thread, before other threads call GLX through the slots.
#pragma once

#include "glx_api.h"

#ifdef __cplusplus
extern "C" {
#endif

int BindGLXEntryPoints(Display* display, int screen);

#ifdef __cplusplus
}  // extern "C"
#endif
