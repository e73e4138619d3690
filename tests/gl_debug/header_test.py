#!/usr/bin/env python3
"""gl_debug.h as its users compile it, after gl_binding.h: in C11, C++17 and C++20, with every
warning, using each of its functions and records.

Usage: header_test.py CC CXX INCLUDE_DIR...
"""

import os
import subprocess
import sys
import tempfile

CC, CXX, INCLUDES = sys.argv[1], sys.argv[2], sys.argv[3:]
WARNINGS = ["-Wall", "-Wextra", "-Wpedantic", "-Werror"]
LANGUAGES = (("c", CC, "-std=c11"), ("cpp", CXX, "-std=c++17"), ("cpp", CXX, "-std=c++20"))

SOURCE = """
#include "gl_binding.h"
#include "gl_debug.h"

static void Hear(const GLCall* call, void* user) {
    char text[256];
    const GLValue* first = call->argumentCount ? &call->arguments[0] : &call->result;
    (void)user;
    FormatGLCall(call, text, sizeof text);
    FormatGLValue(first, call->after, text, sizeof text);
    if (call->messageCount && call->messages[0].type == GL_DEBUG_TYPE_ERROR)
        fprintf(stderr, "%s %s\\n", call->messages[0].text, GLErrorName(call->error));
}

static void Missing(int command, const char* name, void* user) {
    (void)command;
    (void)name;
    (void)user;
}

int Use(void) {
    GLTrace trace;
    int commands[1];
    commands[0] = GLCommandId("glClear");
    SetGLCallHookMode(GLHookBefore | GLHookErrorsOnly | GLHookNoErrorCheck);
    SetGLCallHookCommands(commands, 1);
    SetGLUnresolvedHook(Missing, NULL);
    SetGLCallHook(Hear, NULL);
    if (!OpenGLTrace(&trace, "/dev/null")) return 0;
    SetGLCallHook(TraceGLCall, &trace);
    SetGLUnresolvedHook(TraceGLUnresolved, &trace);
    TraceGLFrameEnd(&trace);
    return EnableGLDebugMessages() + CloseGLTrace(&trace) + (GLEnumName(0) != NULL) +
           (GLCommandName(commands[0]) != NULL);
}
"""


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for suffix, compiler, standard in LANGUAGES:
            path = os.path.join(work, "use." + suffix)
            with open(path, "w") as f:
                f.write(SOURCE)
            argv = [compiler, standard, *WARNINGS, "-fsyntax-only", path]
            argv += ["-I" + d for d in INCLUDES]
            out = subprocess.run(argv, capture_output=True, text=True)
            if out.returncode != 0:
                failures += 1
                sys.stderr.write("FAIL: %s %s:\n%s\n" % (compiler, standard, out.stderr))
            else:
                print("ok: %s %s" % (os.path.basename(compiler), standard))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
