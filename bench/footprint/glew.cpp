// GLEW's footprint, for comparison: a program that calls glewInit once, and nothing else.
#include <GL/glew.h>

int main() {
    return glewInit() == GLEW_OK ? 0 : 1;
}
