#!/usr/bin/env python3
"""gl_binding.h as its users compile it: alone in C11 and C++, before the GL ES, GLU, EGL and
GLFW headers, with eglGetProcAddress and glfwGetProcAddress passed as they are; and after a
platform GL header, where it stops the build with one message.

Usage: header_test.py CC CXX INCLUDE_DIR...
"""

import os
import subprocess
import sys
import tempfile
import unittest

CC, CXX, INCLUDES = sys.argv[1], sys.argv[2], sys.argv[3:]
WARNINGS = ["-Wall", "-Wextra", "-Wpedantic", "-Werror"]
LANGUAGES = (("c", CC, "-std=c11"), ("cpp", CXX, "-std=c++17"), ("cpp", CXX, "-std=c++20"))

# Uses every public name kind: a slot, an enumerant, the flags, the version, the queries.
USE = """
int Use(void) {
    glClear(GL_COLOR_BUFFER_BIT);
    return Has_GL_VERSION_1_0 + Has_GL_ES_VERSION_3_2 + ContextVersion.Major + ContextIsGLES +
           GLExtensionSupported("GL_ARB_debug_output");
}
"""

# A program written for GL/glext.h: its own pointers of glext.h's types, filled from the slots,
# and blocks kept or dropped by the version and extension macros.
PORTED = """
#if !defined(GL_VERSION_1_3) || !defined(GL_VERSION_4_6) || !defined(GL_ES_VERSION_3_2) || \\
    !defined(GL_ARB_debug_output) || !defined(GL_OES_fixed_point)
#error "a version or extension macro is missing"
#endif
#if GL_VERSION_1_3 && GL_ARB_debug_output
static PFNGLACTIVETEXTUREPROC MyActiveTexture;
static PFNGLDEBUGMESSAGECALLBACKARBPROC MyDebugCallback;
static PFNGLGETSTRINGPROC MyGetString;
int Port(void) {
    MyActiveTexture = glActiveTexture;
    MyDebugCallback = glDebugMessageCallbackARB;
    MyGetString = glGetString;
    MyActiveTexture(GL_TEXTURE1);
    MyDebugCallback((GLDEBUGPROCARB)0, (const void*)0);
    return MyGetString(GL_VERSION) != 0;
}
#endif
"""

# (name, text): each compiles cleanly in C and C++.
COMPILES = [
    ("alone", '#include "gl_binding.h"\n' + USE +
     "int Bind(void) { return BindGLEntryPoints(); }\n"),
    ("before the GL ES headers",
     '#include "gl_binding.h"\n#include <GLES/gl.h>\n#include <GLES/glext.h>\n'
     "#include <GLES2/gl2.h>\n#include <GLES2/gl2ext.h>\n#include <GLES3/gl3.h>\n"
     "#include <GLES3/gl31.h>\n#include <GLES3/gl32.h>\n" + USE),
    ("before GLU", '#include "gl_binding.h"\n#include <GL/glu.h>\n' + USE),
    ("EGL's lookup as it is",
     '#include "gl_binding.h"\n#include <EGL/egl.h>\n' + USE +
     "int Bind(void) {\n"
     "    return BindGLEntryPointsWithLookup(eglGetProcAddress) +\n"
     "           BindGLES1EntryPointsWithLookup(eglGetProcAddress) +\n"
     "           BindGLES2EntryPointsWithLookup(eglGetProcAddress);\n}\n"),
    ("GLFW's lookup as it is",
     '#include "gl_binding.h"\n#include <GLFW/glfw3.h>\n' + USE +
     "int Bind(void) { return BindGLEntryPointsWithLookup(glfwGetProcAddress); }\n"),
    ("code written for glext.h", '#include "gl_binding.h"\n' + PORTED),
    ("the GLX binding, then GL/glx.h",
     '#include "glx_binding.h"\n#include <GL/glx.h>\n#include <GL/glxext.h>\n' + USE +
     "int BindGLX(Display* display) {\n"
     "    static PFNGLXCREATECONTEXTATTRIBSARBPROC create;\n"
     "    if (!BindGLXEntryPoints(display, DefaultScreen(display))) return 0;\n"
     "    if (Has_GLX_ARB_create_context) create = glXCreateContextAttribsARB;\n"
     "    return create != 0 && GLX_ARB_create_context && GLX_VERSION_1_4;\n}\n"),
    ("the EGL binding, then EGL/egl.h",
     '#include "gl_binding.h"\n#include "egl_binding.h"\n#include <EGL/egl.h>\n'
     "#include <EGL/eglext.h>\n" + USE +
     "int BindEGL(void) {\n"
     "    static PFNEGLCREATEIMAGEKHRPROC create;\n"
     "    if (!BindEGLEntryPoints(EGL_NO_DISPLAY)) return 0;\n"
     "    if (Has_EGL_KHR_image_base) create = eglCreateImageKHR;\n"
     "    return create != 0 && EGL_KHR_image_base && EGL_VERSION_1_5 &&\n"
     "           BindGLES2EntryPointsWithLookup(eglGetProcAddress);\n}\n"),
    ("a lookup returning an address",
     '#include "gl_binding.h"\n'
     "void* Lookup(const char* name);\n"
     "int Bind(void) { return BindGLES2EntryPointsWithLookup(Lookup); }\n"
     "EntryPointLookup Kept(void) { return Lookup; }\n"),
]

# (name, header included first, the one error expected[, the header of ours after it])
REFUSED = [
    ("after GL/gl.h", "GL/gl.h", "gl_binding.h must be included before GL/gl.h"),
    ("after GLU", "GL/glu.h", "gl_binding.h must be included before GL/gl.h"),
    ("after GLES/gl.h", "GLES/gl.h",
     "gl_binding.h must be included before GLES/gl.h, GLES2/gl2.h and GLES3/gl3.h"),
    ("after GLES2/gl2.h", "GLES2/gl2.h",
     "gl_binding.h must be included before GLES/gl.h, GLES2/gl2.h and GLES3/gl3.h"),
    ("after GLES3/gl3.h", "GLES3/gl3.h",
     "gl_binding.h must be included before GLES/gl.h, GLES2/gl2.h and GLES3/gl3.h"),
    ("EGL after EGL/egl.h", "EGL/egl.h",
     "egl_binding.h must be included before the platform's EGL headers", "egl_binding.h"),
    ("GLX after GL/glx.h", "GL/glx.h",
     "glx_binding.h must be included before the platform's GLX headers", "glx_binding.h"),
    ("after GLES3/gl32.h", "GLES3/gl32.h",
     "gl_binding.h must be included before GLES/gl.h, GLES2/gl2.h and GLES3/gl3.h"),
]


def compile_text(tmp, text, suffix, compiler, std):
    path = os.path.join(tmp, "user." + suffix)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    argv = [compiler, std, *WARNINGS, "-fsyntax-only", *("-I" + d for d in INCLUDES), path]
    return subprocess.run(argv, capture_output=True, text=True)


class HeaderTest(unittest.TestCase):
    def test_compiles(self):
        with tempfile.TemporaryDirectory() as tmp:
            for name, text in COMPILES:
                for suffix, compiler, std in LANGUAGES:
                    with self.subTest(case=name, std=std):
                        run = compile_text(tmp, text, suffix, compiler, std)
                        self.assertEqual(run.returncode, 0, run.stderr)
                        self.assertEqual(run.stderr, "")

    def test_refused_with_one_error(self):
        with tempfile.TemporaryDirectory() as tmp:
            for name, first, message, *ours in REFUSED:
                text = "#include <%s>\n#include \"%s\"\n%s" % (first, (ours or ["gl_binding.h"])[0],
                                                            USE if not ours else "")
                for suffix, compiler, std in LANGUAGES:
                    with self.subTest(case=name, std=std):
                        run = compile_text(tmp, text, suffix, compiler, std)
                        self.assertNotEqual(run.returncode, 0)
                        errors = [line for line in run.stderr.splitlines()
                                  if "error:" in line and "warnings being treated" not in line]
                        self.assertEqual(len(errors), 1, run.stderr)
                        self.assertIn(message, errors[0])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
