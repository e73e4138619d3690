// wgl_binding: WGL found at run time, called by its registry names.
//
// The program links no GL library. BindWGLEntryPoints opens opengl32.dll, finds every entry
// point of WGL 1.0 (the GDI pixel-format calls among them) and of every extension the context
// reports, and fills one process-wide slot per command; code then calls WGL as usual:
//
//     #include "wgl_binding.h"                 // in place of GL/wgl.h and GL/wglext.h
//     BindWGLEntryPoints(NULL);                // the core: enough to make a first context
//     HGLRC first = wglCreateContext(dc);  wglMakeCurrent(dc, first);
//     BindWGLEntryPoints(dc);                  // the extensions that context reports
//     if (Has_WGL_ARB_create_context) context = wglCreateContextAttribsARB(dc, NULL, attribs);
//     if (Has_WGL_EXT_swap_control) wglSwapIntervalEXT(1);
//
// Contract
// - Every command of the registry wgl.xml has a slot, reached by its name (a macro); a slot is
//   null until bound and stays null when no entry point was found. Each command's pointer type
//   PFN<NAME>PROC, the enumerants and a macro defined to 1 for every version and extension are
//   declared as GL/wglext.h declares them. It includes gl_binding.h and <windows.h>.
// - BindWGLEntryPoints(device) opens opengl32.dll and gdi32.dll once and keeps them loaded. Every
//   call binds the core, WGL 1.0, and sets Has_WGL_VERSION_1_0; each name is asked of
//   wglGetProcAddress, then of opengl32.dll's exports, then of gdi32.dll's. Then every extension
//   flag is written again, 1 when the extension string names it: wglGetExtensionsStringARB(
//   device), or, with a null device or without that function, wglGetExtensionsStringEXT(); the
//   groups of the extensions so flagged are bound. WGL answers extensions only while a context
//   is current, so bind again once one is.
// - A null device binds the core and the extensions wglGetExtensionsStringEXT reports, if any.
// - Returns 1 when an extension string was read; 0 when the libraries cannot be opened, or
//   when no extension string could be read (no current context): the core is bound all the same.
// - Run it on the thread with the current context, before other threads call WGL.
#pragma once

#include "wgl_api.h"

#ifdef __cplusplus
extern "C" {
#endif

int BindWGLEntryPoints(HDC device);

#ifdef __cplusplus
}  // extern "C"
#endif
