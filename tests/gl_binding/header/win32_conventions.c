/* gl_binding.h for 32-bit Windows in C, before GLU's header and <windows.h>. */
#include "gl_binding.h"
#include <GL/glu.h>
#include <windows.h>

typedef void(__stdcall* StdcallClear)(GLbitfield);

void UseTheSlots(void) {
    StdcallClear clear = glClear;
    GLUquadric* quadric = gluNewQuadric();
    (void)clear;
    (void)quadric;
}
