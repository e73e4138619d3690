// The binding's inner steps and state, shared by its bindings and visible to its tests.
// Nothing outside src/gl_binding and its tests should need this header.
#pragma once

#include "gl_binding.h"
#include "gl_tables.h"

// Library state: the GL library while a binding runs (null before and after), and its
// glXGetProcAddressARB.
extern void* GLLibraryHandle;
extern void* (*ProcAddressFunction)(const char* name);

// Extension-list state, used only while extensions are detected. Below 3, extensions come
// from the single GL_EXTENSIONS string; from 3 on, from the indexed list.
extern int ExtensionQueryMajor;
extern const char* ExtensionString;  // owned by GL
extern int ExtensionCount;
extern char** ExtensionNames;  // private copies; null entries where a copy failed

// Opens the GL library and finds glXGetProcAddressARB in it; false when either fails.
bool OpenGLLibrary();
// Address of a GL entry point: glXGetProcAddressARB's answer, else dlsym's; null without a library.
void* LookupEntryPoint(const char* name);
// Reads GL_VERSION into ContextVersion, skipping a GL ES prefix. False (and version 0.0 where
// the text was there but unreadable) when no version was read.
bool ParseContextVersion();
// Sets the 19 desktop version flags and ExtensionQueryMajor (capped at 4) from ContextVersion.
void SetDesktopVersionFlags();
// True when ContextVersion is at least major.minor.
bool VersionAtLeast(int major, int minor);
// Reads the extension list, sets the desktop extension flags and releases the list; 0 when the
// list could not be read.
int DetectGLExtensions();
// Reads the context's extension list (the string, or copies of the indexed names); 1 or 0.
int BuildExtensionList();
// 1 when the list read by BuildExtensionList holds exactly this name, else 0.
int ExtensionSupported(const char* name);
// Frees the copies made by BuildExtensionList.
void ReleaseExtensionList();
// Closes the library handle, if open.
void CloseGLLibrary();
