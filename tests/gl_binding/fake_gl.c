/* A stand-in for the system's libGL, reached as libGL.so.1 through the loader's search path
 * by a child process of the binding's tests.
 *
 * When loaded it reads its script from the file named by FAKE_GL_SCRIPT, one directive a line:
 *   version TEXT      what glGetString(GL_VERSION) returns    version-null   it returns null
 *   extensions TEXT   what glGetString(GL_EXTENSIONS) returns (null without this line)
 *   indexed NAME      the next glGetStringi(GL_EXTENSIONS, i)  indexed-null   a null one
 *   num-extensions N  GL_NUM_EXTENSIONS (else the number of indexed lines)
 *   hide NAME         glXGetProcAddressARB answers null for NAME
 * and appends to the file named by FAKE_GL_LOG what happened: "load" and "unload", the
 * addresses it hands out ("addr NAME 0x..."), each name glXGetProcAddressARB is asked for
 * ("ask NAME") and each query call ("call glGetString 0x1f02").
 *
 * glXGetProcAddressARB answers every other name with one stub, as Mesa does. Its GL functions
 * are private, reachable only through it, except glClear, which only dlsym can find.
 * Built once with and once without glXGetProcAddressARB. Written in C so that dlclose really
 * unloads it. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))
#define MAX_LINES 64
#define MAX_TEXT 4096

enum { GL_EXTENSIONS_ = 0x1F03, GL_VERSION_ = 0x1F02, GL_NUM_EXTENSIONS_ = 0x821D };

static FILE* Log;
static char Version[MAX_TEXT];
static int VersionNull;
static char Extensions[MAX_TEXT];
static int HasExtensions;
static char Indexed[MAX_LINES][128];
static int IndexedNull[MAX_LINES];
static int IndexedCount;
static int NumExtensions = -1000;
static char Hidden[MAX_LINES][128];
static int HiddenCount;

__attribute__((format(printf, 1, 2))) static void Note(const char* format, ...) {
    if (!Log) return;
    va_list args;
    va_start(args, format);
    vfprintf(Log, format, args);
    va_end(args);
    fflush(Log);
}

static const unsigned char* GetString(unsigned int name) {
    Note("call glGetString 0x%x\n", name);
    if (name == GL_VERSION_) return VersionNull ? NULL : (const unsigned char*)Version;
    if (name == GL_EXTENSIONS_) return HasExtensions ? (const unsigned char*)Extensions : NULL;
    return NULL;
}

static void GetIntegerv(unsigned int name, int* value) {
    Note("call glGetIntegerv 0x%x\n", name);
    if (name == GL_NUM_EXTENSIONS_) *value = NumExtensions != -1000 ? NumExtensions : IndexedCount;
}

static const unsigned char* GetStringi(unsigned int name, unsigned int index) {
    Note("call glGetStringi 0x%x %u\n", name, index);
    if (name != GL_EXTENSIONS_ || index >= (unsigned)IndexedCount || IndexedNull[index])
        return NULL;
    return (const unsigned char*)Indexed[index];
}

static void Stub(void) {}

EXPORT void glClear(unsigned int mask) {
    (void)mask;
}

#ifndef FAKE_GL_WITHOUT_PROC_ADDRESS
EXPORT void* glXGetProcAddressARB(const unsigned char* name) {
    const char* text = (const char*)name;
    Note("ask %s\n", text);
    for (int i = 0; i < HiddenCount; ++i)
        if (strcmp(Hidden[i], text) == 0) return NULL;
    if (strcmp(text, "glGetString") == 0) return (void*)GetString;
    if (strcmp(text, "glGetIntegerv") == 0) return (void*)GetIntegerv;
    if (strcmp(text, "glGetStringi") == 0) return (void*)GetStringi;
    return (void*)Stub;
}
#endif

static void Copy(char* to, size_t size, const char* from) {
    snprintf(to, size, "%s", from);
}

__attribute__((constructor)) static void Load(void) {
    const char* log = getenv("FAKE_GL_LOG");
    if (log) Log = fopen(log, "a");
    Note("load\n");
    Note("addr stub %p\n", (void*)Stub);
    Note("addr glClear %p\n", (void*)glClear);
    Note("addr glGetString %p\n", (void*)GetString);
    Note("addr glGetIntegerv %p\n", (void*)GetIntegerv);
    Note("addr glGetStringi %p\n", (void*)GetStringi);

    const char* path = getenv("FAKE_GL_SCRIPT");
    FILE* script = path ? fopen(path, "r") : NULL;
    if (!script) return;
    char line[MAX_TEXT];
    while (fgets(line, sizeof line, script)) {
        line[strcspn(line, "\n")] = '\0';
        char* arg = strchr(line, ' ');
        if (arg) {
            *arg++ = '\0';
        } else {
            arg = line + strlen(line);
        }
        if (strcmp(line, "version") == 0) {
            Copy(Version, sizeof Version, arg);
        } else if (strcmp(line, "version-null") == 0) {
            VersionNull = 1;
        } else if (strcmp(line, "extensions") == 0) {
            Copy(Extensions, sizeof Extensions, arg);
            HasExtensions = 1;
        } else if (strcmp(line, "indexed") == 0 && IndexedCount < MAX_LINES) {
            Copy(Indexed[IndexedCount++], sizeof Indexed[0], arg);
        } else if (strcmp(line, "indexed-null") == 0 && IndexedCount < MAX_LINES) {
            IndexedNull[IndexedCount++] = 1;
        } else if (strcmp(line, "num-extensions") == 0) {
            NumExtensions = atoi(arg);
        } else if (strcmp(line, "hide") == 0 && HiddenCount < MAX_LINES) {
            Copy(Hidden[HiddenCount++], sizeof Hidden[0], arg);
        }
    }
    fclose(script);
}

__attribute__((destructor)) static void Unload(void) {
    Note("unload\n");
    if (Log) fclose(Log);
    Log = NULL;
}
