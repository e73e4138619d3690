// gl_binding: OpenGL found at run time, called by its registry names.
//
// The program links no GL library. BindGLEntryPoints opens the system's libGL, asks it for
// every entry point of desktop GL 1.0 to 4.6 and of every extension the current context
// reports, and fills one process-wide slot per command. Code then calls GL as usual:
//
//     #include "gl_binding.h"      // first: before GL/glu.h or GL/freeglut.h
//     glutCreateWindow("demo");    // a context must be current
//     if (!BindGLEntryPoints()) { fprintf(stderr, "no GL\n"); exit(1); }
//     glClear(GL_COLOR_BUFFER_BIT);                  // calls through the slot glClear
//     if (Has_GL_ARB_window_pos && glWindowPos2iARB) glWindowPos2iARB(10, 10);
//
// The header is C11 as well as C++: a C program includes it and calls the same names.
//
// Contract
// - Every command of the Khronos registry (desktop GL, GL ES 1, GL ES 2 and 3, and their
//   extensions) has a slot: a typed function pointer in the record glslot, reached by the macro
//   <name>. A slot is null until a binding bound it and stays null when the entry point was not
//   found; calling a null slot is not allowed. An extension's entry points are bound only when
//   the context reports the extension, so test its Has_ flag first.
// - Has_GL_VERSION_X_Y is 1 when the context's version is at least X.Y (the GL ES flags
//   Has_GL_VERSION_ES_CM_1_0 and Has_GL_ES_VERSION_X_Y likewise, set only by the GL ES
//   bindings); Has_<extension> is 1 when the context reports the extension. Each is a macro
//   for one element of the array glflag; GLExtensionSupported answers the same by name.
//   ContextVersion holds the version read from GL_VERSION after any "OpenGL ES" prefix: 0.0
//   until one was read, and 0.0 when the text does not start with "<major>.<minor>".
// - The version flags follow the number alone, whatever the API: BindGLEntryPoints on a GL ES
//   3.2 context sets Has_GL_VERSION_1_0 to Has_GL_VERSION_3_2 and binds their groups.
//   ContextIsGLES tells the APIs apart: 1 when GL_VERSION began with an "OpenGL ES" prefix.
// - A set flag does not promise that every entry point of its group is non-null. A lookup may
//   answer null for a name (the binding stores that null as it comes), and a glvnd-based libGL
//   answers with a non-null stub for any name at all, supported or not. So test a slot that may
//   be missing before calling it, flag or no flag.
// - The bindings return 1 on success and 0 on failure and print nothing. They write the
//   process-wide table without locks: run them on the thread with the current context, before
//   any other thread calls GL.
// - Code written for GL/glext.h (or the GL ES headers) builds as it is: each command's pointer
//   type PFN<NAME>PROC (PFNGLACTIVETEXTUREPROC) is declared, and is the type of its slot; each
//   version and extension the tables know (GL_VERSION_1_3, GL_ES_VERSION_3_0,
//   GL_ARB_debug_output) is a macro defined to 1, as glext.h defines them. Like glext.h's, they
//   say what this header declares, not what the context offers: that is Has_<name>.
// - GLU's and GLUT's headers may be included after this one; the platform's GL/gl.h may not be
//   included before it (it would declare the same names as functions). The GL ES headers
//   (GLES/gl.h, GLES2/gl2.h, GLES3/gl3.h and their ext headers) likewise: before it they stop
//   the build with one message, after it they add nothing, since everything is declared here.
#pragma once

#include "gl_api.h"
#include "gl_names.h"

#ifdef __cplusplus
extern "C" {
#endif

// The version of the current context, as parsed from GL_VERSION.
typedef struct GLContextVersion {
    int Major;
    int Minor;
} GLContextVersion;
extern GLContextVersion ContextVersion;

// 1 when the GL_VERSION that the last binding read began with "OpenGL ES-CM ", "OpenGL ES-CL "
// or "OpenGL ES " (a GL ES context), else 0. Every binding sets it with ContextVersion.
extern int ContextIsGLES;

// Opens "libGL.so.1" (else "libGL.so"), binds desktop GL 1.0 to 4.6 and the extensions the
// current context reports, and closes its library handle again on every path (the bound
// addresses stay valid while the windowing toolkit keeps the library loaded). Returns 1 when a
// version other than 0.0 was detected and the extension list could be read, else 0; slots and
// flags written before a failure keep their values. Needs a current context. A second call
// repeats everything.
int BindGLEntryPoints(void);

// The flag Has_<name> of the extension name ("GL_ARB_debug_output"): 1 when the last binding
// that tests it found it reported, 0 when it did not or no binding knows the name.
int GLExtensionSupported(const char* name);

// The same binding through the caller's lookup, which decides where entry points come from:
// desktop GL 1.0 to 4.6, GL ES 1.0, or GL ES 2.0 to 3.2, each with the extensions of its API.
// No library is opened. The lookup is called once per name, on this thread; its answer is
// stored as it comes (null included), with no second try under another name. A context of the
// matching API must be current. Each writes only its own API's version flags and the flags of
// its own extension list; slots and flags of other APIs keep their values. 1 or 0 as above:
// 0 when the lookup has no glGetString, GL_VERSION is null, the extension list cannot be read
// (the version groups are bound by then) or the version reads as 0.0. The lookup may answer
// with a data pointer (EntryPointLookup) or a function pointer (EntryPointFunctionLookup), so
// that eglGetProcAddress and glfwGetProcAddress pass as they are:
//
//     if (BindGLES2EntryPointsWithLookup(eglGetProcAddress) && Has_GL_ES_VERSION_3_0) ...
//     if (BindGLEntryPointsWithLookup(glfwGetProcAddress) && Has_GL_VERSION_3_3) ...
//
// Declared in gl_api.h, one per API the tables know: BindGLEntryPointsWithLookup (desktop),
// BindGLES1EntryPointsWithLookup and BindGLES2EntryPointsWithLookup.

#ifdef __cplusplus
}  // extern "C"
#endif
