// gl_checks: the demo's --check-gl and --trace, through gl_debug's hook on the binding's slots.
//
//     if (!StartGLChecks(options.CheckGL, options.Trace)) exit(1);  // after binding
//     ... each frame: DrawScene, swap, GLChecksFrameEnd() ...
//     exit(FinishGLChecks(status));                                 // at every end of the run
//
// With neither asked, nothing is hooked and the slots stay direct.
#pragma once

// Sets the hook: with checkErrors, every GL error is reported on standard error with its call
// (or as raised before it, outside the binding's calls), with the driver's debug messages;
// with traceFile, every call is written there, one line each and one line after each frame.
// False, after a message on standard error, when the trace file cannot be made. A written trace
// replaces the file only at the end (FinishGLChecks).
bool StartGLChecks(bool checkErrors, const char* traceFile);
// Opens the trace's file (by files.h's rules), before the run's work starts; StartGLChecks then
// writes into it. False, after a message on standard error, when it cannot be written.
bool OpenGLTraceOutput(const char* traceFile);
// After a frame's swap: the line between frames in the trace. A traced run that got SIGINT,
// SIGTERM or SIGHUP ends here, its trace complete to this frame, as the signal ends it.
void GLChecksFrameEnd();
// Takes the hook away and closes the trace. Returns status, or 1 when a GL error was reported
// or the trace could not be written (said on standard error).
int FinishGLChecks(int status);
// The hooks themselves, for the tests: report an error, a debug message or a missing entry
// point (when checking) and write the trace's lines.
struct GLCall;
void CheckGLCall(const GLCall* call, void* user);
void CheckGLUnresolved(int command, const char* name, void* user);
