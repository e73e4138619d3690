/* A stand-in for opengl32.dll, for the binding's Windows tests: GL 1.1 exported, a context of
 * version 4.6 reporting one extension, and a wglGetProcAddress that answers with each value
 * drivers return for a name they lack (0, 1, 2, 3 and -1) and with true addresses for others.
 * The test program beside it loads it in place of the system's (WINEDLLOVERRIDES=opengl32=n). */
/* The system's declaration, under another name: this library defines its own. */
#define wglGetProcAddress SystemWglGetProcAddress
#include <windows.h>
#undef wglGetProcAddress

#include <string.h>

#define GL_VERSION 0x1F02
#define GL_EXTENSIONS 0x1F03
#define GL_NUM_EXTENSIONS 0x821D

__declspec(dllexport) const unsigned char* APIENTRY glGetString(unsigned name) {
    if (name == GL_VERSION) return (const unsigned char*)"4.6.0 fake opengl32";
    return name == GL_EXTENSIONS ? (const unsigned char*)"" : NULL;
}

__declspec(dllexport) void APIENTRY glGetIntegerv(unsigned name, int* value) {
    if (name == GL_NUM_EXTENSIONS) *value = 1;
}

__declspec(dllexport) void APIENTRY glClear(unsigned mask) {
    (void)mask;
}

static const unsigned char* APIENTRY GetStringi(unsigned name, unsigned index) {
    return name == GL_EXTENSIONS && index == 0 ? (const unsigned char*)"GL_ARB_vertex_buffer_object" : NULL;
}

static unsigned char APIENTRY IsBuffer(unsigned buffer) {
    return buffer != 0;
}

__declspec(dllexport) PROC APIENTRY wglGetProcAddress(LPCSTR name) {
    static const struct {
        const char* name;
        INT_PTR value;
    } failures[] = {{"glGenBuffers", 1}, {"glBindBuffer", 2}, {"glBufferData", 3}, {"glDeleteBuffers", -1}};
    for (unsigned i = 0; i < sizeof failures / sizeof failures[0]; ++i) {
        if (strcmp(name, failures[i].name) == 0) return (PROC)failures[i].value;
    }
    if (strcmp(name, "glGetStringi") == 0) return (PROC)(void*)GetStringi;
    if (strcmp(name, "glIsBuffer") == 0) return (PROC)(void*)IsBuffer;
    /* What wglGetProcAddress never answers for: GL 1.1, which the exports hold. */
    return NULL;
}
