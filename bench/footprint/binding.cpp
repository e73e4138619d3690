// The binding's footprint: a program that calls BindGLEntryPoints once, and nothing else.
#include "gl_binding.h"

int main() {
    return BindGLEntryPoints() ? 0 : 1;
}
