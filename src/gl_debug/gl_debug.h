// gl_debug: which GL call failed, and with which arguments, seen from inside the program.
//
// A library of its own beside gl_binding: a program that does not link it keeps the binding's
// footprint and bind time, and its calls go straight through the slots.
//
//     #include "gl_binding.h"
//     #include "gl_debug.h"
//     void Report(const char* command, const char* arguments, unsigned error, void*) {
//         if (error) fprintf(stderr, "app: %s in %s(%s)\n", GLEnumName(error), command, arguments);
//     }
//     BindGLEntryPoints();
//     SetGLCallHook(Report, nullptr);  // from now on every call through a slot is checked
//     glEnable(0x1234);                // app: GL_INVALID_ENUM in glEnable(0x1234)
//     SetGLCallHook(nullptr, nullptr); // the slots are direct again
//
// Contract
// - GLEnumName gives the registry's name for a value, or null when the registry has none (and
//   for values that do not fit 32 bits). Where several names share a value, the first by these
//   rules: the core name (no vendor suffix), then the ARB name, then KHR and OES, then EXT,
//   then other vendors' names; at equal rank a name outside the registry's bitmask blocks
//   before one in them (0x4000 is GL_LIGHT0, not GL_COLOR_BUFFER_BIT); then the registry's
//   order. So 0x0DE1 is GL_TEXTURE_2D, 0x0500 GL_INVALID_ENUM, 0x8B31 GL_VERTEX_SHADER, 0 and 1
//   GL_FALSE and GL_TRUE.
// - SetGLCallHook with a hook puts a wrapper in every bound (non-null) slot. A wrapper calls the
//   driver, then glGetError, then the hook with the command's registry name, its arguments and
//   the error (0 for none). Between glBegin and glEnd no glGetError is made (GL forbids it
//   there): those calls report 0, and the error of the whole primitive comes with glEnd.
// - The arguments, separated by ", ", follow the registry's parameter types: enums by name
//   (the name of the parameter's group first, so glBegin(0) is GL_POINTS), unknown values in
//   hex; bitfields as names joined by "|" (leftover bits in hex, 0 as 0); booleans as
//   GL_TRUE/GL_FALSE; integers in decimal; floats in the shortest form that reads back the
//   same value; pointers in hex, or NULL. Strings and arrays are pointers like any other.
// - An error a wrapper read is not lost to the program: its own glGetError, called through the
//   slot while the hook is set, returns it (once), as the driver would have.
// - GL calls made by the hook itself pass through without being reported.
// - SetGLCallHook(nullptr, ...) puts the driver's addresses back: calls pass no wrapper at all.
//   Setting a hook again while one is set only changes the hook. A binding run while a hook is
//   set refills the slots with direct addresses; set the hook again after it.
// - Threads: as for binding. Set the hook on the thread with the current context, while no other
//   thread calls GL; the wrappers keep their state without locks.
#pragma once

#include <cstdio>

const char* GLEnumName(unsigned value);

typedef void (*GLCallHook)(const char* command, const char* arguments, unsigned error, void* user);
void SetGLCallHook(GLCallHook hook, void* user);

// A trace of the calls, one line each: "glName(args)" as above, and "# end of frame N" where
// the caller marks the end of its Nth frame.
//
//     GLTrace trace;
//     if (!OpenGLTrace(&trace, "calls.txt")) ...;
//     SetGLCallHook(TraceGLCall, &trace);
//     ... DrawFrame(); TraceGLFrameEnd(&trace); ...
//     SetGLCallHook(nullptr, nullptr);
//     if (!CloseGLTrace(&trace)) ...;  // a write failed
struct GLTrace {
    std::FILE* File;
    long Frames;   // frames ended so far
    bool Failed;   // a write failed
};
// Creates (or empties) the file; false, with errno set, when it cannot be opened.
bool OpenGLTrace(GLTrace* trace, const char* path);
// The same on a stream the caller opened (and closes, after EndGLTrace).
void StartGLTrace(GLTrace* trace, std::FILE* file);
// A GLCallHook: user is the GLTrace. Writes the call's line.
void TraceGLCall(const char* command, const char* arguments, unsigned error, void* user);
void TraceGLFrameEnd(GLTrace* trace);
// Writes out what is buffered and lets the stream go, open; false when any write failed.
bool EndGLTrace(GLTrace* trace);
// Closes the file; false when any write or the close failed.
bool CloseGLTrace(GLTrace* trace);
