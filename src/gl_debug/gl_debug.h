// gl_debug: which GL call failed, with which arguments and data, seen from inside the program.
//
// A library of its own beside gl_binding: a program that does not link it keeps the binding's
// footprint and bind time, and its calls go straight through the slots. C11 as well as C++.
//
//     #include "gl_binding.h"
//     #include "gl_debug.h"
//     void Report(const GLCall* call, void* user) {
//         char text[512];
//         FormatGLCall(call, text, sizeof text);
//         fprintf(stderr, "app: %s in %s\n", GLErrorName(call->error), text);
//     }
//     BindGLEntryPoints();
//     SetGLCallHookMode(GLHookErrorsOnly);  // the hook only hears of errors
//     SetGLCallHook(Report, NULL);          // from now on every call through a slot is checked
//     glEnable(0x1234);                     // app: GL_INVALID_ENUM in glEnable(0x1234)
//     SetGLCallHook(NULL, NULL);            // the slots are direct again
//
// Contract
// - GLEnumName gives the registry's name for a value, or null when the registry has none (and
//   for values that do not fit 32 bits). Where several names share a value, the first by these
//   rules: the core name (no vendor suffix), then the ARB name, then KHR and OES, then EXT,
//   then other vendors' names; at equal rank a name outside the registry's bitmask blocks
//   before one in them (0x4000 is GL_LIGHT0, not GL_COLOR_BUFFER_BIT); then the registry's
//   order. So 0x0DE1 is GL_TEXTURE_2D, 0x8B31 GL_VERTEX_SHADER, 0 and 1 GL_FALSE and GL_TRUE.
//   GLErrorName names an error as glGetError returns it: 0 is GL_NO_ERROR.
// - SetGLCallHook with a hook puts a wrapper in every bound (non-null) slot. A wrapper checks
//   for an error before the call (one raised outside the binding's calls: GLU, GLUT, the
//   driver), calls the driver, checks again, and calls the hook with a GLCall record: the
//   command, its arguments as typed values, the result and the errors. The record and what it
//   points at live only while the hook runs; FormatGLCall writes it as text.
// - Blame is exact: GLCall.error is what this call raised, GLCall.errorBefore what was pending
//   before it (never this call's). GL forbids glGetError between glBegin and glEnd: no check is
//   made there, and an error of the primitive comes with glEnd. After the hook is set the
//   wrappers make no check until a call shows that no primitive is open (glEnd after it, or
//   any call GL forbids inside one, before which the check is made), so setting or clearing the
//   hook inside a primitive raises nothing.
// - An error a wrapper read is not lost to the program: its own next glGetError returns it
//   (once), as the driver would have, even when the hook was cleared in between.
// - The hook's own GL calls pass through unreported, and raise nothing the program then sees:
//   an error they raise is read and dropped after the hook returns, and inside a primitive the
//   calls GL forbids there are not made at all (they return 0).
// - SetGLCallHook(NULL, ...) puts the driver's addresses back: calls pass no wrapper at all.
//   Setting a hook again while one is set only changes the hook. A binding run while a hook is
//   set refills the slots with direct addresses; set the hook again after it.
// - Threads: as for binding. Set the hook on the thread with the current context, while no other
//   thread calls GL; the wrappers keep their state without locks.
#pragma once

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

const char* GLEnumName(unsigned value);
const char* GLErrorName(unsigned error);

// What a value is. Integers that the registry types as enums by their group are enums.
typedef enum GLValueType {
    GLValueNone,      // no value: a void result
    GLValueInt,       // signed integers of every width (GLint, GLsizei, GLshort, GLintptr...)
    GLValueUInt,      // unsigned integers (GLuint, GLubyte...)
    GLValueFloat,
    GLValueDouble,
    GLValueEnum,
    GLValueBitfield,
    GLValueBoolean,
    GLValuePointer,   // what it points at: element, elementSize, length
    GLValueString     // NUL-terminated characters (an output one: at most length of them)
} GLValueType;

typedef struct GLValue {
    union {
        long long i;           // GLValueInt, and GLValueEnum passed as a signed integer
        unsigned long long u;  // GLValueUInt, GLValueEnum, GLValueBitfield, GLValueBoolean
        float f;
        double d;
        const void* p;         // GLValuePointer, GLValueString
    } v;
    GLValueType type;
    GLValueType element;    // pointers: each element's type (GLValueNone: bytes)
    int elementSize;        // pointers: bytes per element
    int group;              // enums and bitfields (or their arrays): the registry's group, -1 none
    long long length;       // pointers: elements pointed at (bytes for image data), -1 unknown
    int output;             // pointers: the call writes the elements (read them after it)
    int image;              // pointers: image data, shown by its size and a hash
} GLValue;

// A message of the driver's debug output (GL_KHR_debug), made during the call it comes with.
typedef struct GLDebugMessage {
    unsigned source, type, id, severity;  // GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_ERROR, ...
    const char* text;
    int before;  // 1: made before the call, outside the binding's calls
} GLDebugMessage;

typedef struct GLCall {
    int command;              // GLCommandId of the command
    const char* name;         // its registry name
    int after;                // 1 after the driver's call, 0 before it (GLHookBefore)
    int argumentCount;
    const GLValue* arguments;
    GLValue result;           // after the call; GLValueNone for a void command
    unsigned error;           // raised by this call (0 none; not checked before the call)
    unsigned errorBefore;     // pending before the call: raised outside the binding's calls
    int messageCount;
    const GLDebugMessage* messages;
} GLCall;

typedef void (*GLCallHook)(const GLCall* call, void* user);
void SetGLCallHook(GLCallHook hook, void* user);

// How the hook is called; takes effect at once, whether or not a hook is set. 0: after every
// call, with both error checks.
enum {
    GLHookBefore = 1,        // before each call too (GLCall.after 0; no result or error yet)
    GLHookErrorsOnly = 2,    // after a call only when it has an error, errorBefore or messages
    GLHookNoErrorCheck = 4   // no checks: error and errorBefore stay 0 (glGetError is still
                             // called around the hook's own GL calls, for the contract above)
};
void SetGLCallHookMode(unsigned mode);
// Only these commands reach the hook (the others are still checked); NULL or 0: every command.
// Returns 0 when an id is not a command.
int SetGLCallHookCommands(const int* commands, int count);
// A command's id (its slot's index) from its registry name, -1 for none; and back, NULL for none.
int GLCommandId(const char* name);
const char* GLCommandName(int command);

// With a hook set here, every slot the binding left null holds a stand-in that calls it (and
// returns 0) instead of crashing: a slot is then never null, so test the Has_ flags instead.
// NULL takes the stand-ins out again.
typedef void (*GLUnresolvedHook)(int command, const char* name, void* user);
void SetGLUnresolvedHook(GLUnresolvedHook hook, void* user);

// The driver's own words: enables the context's debug output (GL_KHR_debug, GL 4.3 or
// GL_ARB_debug_output), synchronous, every message; they come to the hook with the call that
// made them. Returns 1 when enabled, 0 when the context has none. Call it with no primitive open.
int EnableGLDebugMessages(void);

// Text of a call, "glName(arguments)" and " = result" after the call; the values as the trace
// writes them (below). Always NUL-terminated; returns the length it wrote (a longer text is cut).
size_t FormatGLCall(const GLCall* call, char* text, size_t size);
// One value, the same way (an output array only when after is 1).
size_t FormatGLValue(const GLValue* value, int after, char* text, size_t size);

// Text is written this way:
// - enums by name (the name of the value's group first, so glBegin(0) is GL_POINTS), unknown
//   values in hex; an integer that the registry types by an enum group likewise, and the value
//   of glTexParameteri and its kind when its pname takes enums (GL_LINEAR); bitfields as names
//   joined by "|" (leftover bits in hex, 0 as 0); booleans GL_TRUE/GL_FALSE; integers in decimal;
//   floats in the shortest form that reads back the same;
// - arrays whose length the registry gives (len="16", len="n", COMPSIZE(pname)) by their values,
//   {1, 2, 3}, or &1 for one value; an output array after the call; strings in double quotes,
//   with C's escapes; image data (glTexImage2D, glBitmap...) as blob(BYTES, HASH) with the
//   bytes GL reads under the pixel-store state and their 64-bit FNV-1a hash; a pointer of
//   unknown length in hex, NULL for null.

// A trace of the calls, one line each (FormatGLCall's text), a line "# end of frame N" where the
// caller marks the end of its Nth frame, and lines that start with "# " for what else the hook
// was told: errors, debug messages, missing entry points.
//
//     GLTrace trace;
//     if (!OpenGLTrace(&trace, "calls.txt")) ...;
//     SetGLCallHook(TraceGLCall, &trace);
//     ... DrawFrame(); TraceGLFrameEnd(&trace); ...
//     SetGLCallHook(NULL, NULL);
//     if (!CloseGLTrace(&trace)) ...;  // a write failed
typedef struct GLTrace {
    FILE* File;
    long Frames;  // frames ended so far
    int Failed;   // a write failed
} GLTrace;
// Creates (or empties) the file; 0, with errno set, when it cannot be opened.
int OpenGLTrace(GLTrace* trace, const char* path);
// The same on a stream the caller opened (and closes, after EndGLTrace).
void StartGLTrace(GLTrace* trace, FILE* file);
// A GLCallHook: user is the GLTrace. Writes the call's line (and its errors' and messages').
void TraceGLCall(const GLCall* call, void* user);
// A GLUnresolvedHook: "# glFoo is not available in this context".
void TraceGLUnresolved(int command, const char* name, void* user);
void TraceGLFrameEnd(GLTrace* trace);
// Writes out what is buffered and lets the stream go, open; 0 when any write failed.
int EndGLTrace(GLTrace* trace);
// Closes the file; 0 when any write or the close failed.
int CloseGLTrace(GLTrace* trace);

#ifdef __cplusplus
}  // extern "C"
#endif
