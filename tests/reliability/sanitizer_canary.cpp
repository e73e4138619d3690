// Faults planted in a GLUT program of ours, for the sanitizer build: each must still be reported,
// and fail the run, with the driver kept loaded and the platform suppressions in force.
// Usage: sanitizer_canary clean|leak|overflow|undefined
#include "gl_binding.h"

#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* Mode = "clean";
void* volatile Sink = nullptr;
bool Drawn = false;

// Runs from glutMainLoopEvent, so the reports' stacks pass through libglut and Mesa as the
// demo's do.
[[gnu::noinline]] void PlantedFaultDisplay()
{
    glClear(GL_COLOR_BUFFER_BIT);
    glutSwapBuffers();
    Drawn = true;
    if (std::strcmp(Mode, "leak") == 0) {
        Sink = std::malloc(4242);
        Sink = nullptr;
    } else if (std::strcmp(Mode, "overflow") == 0) {
        char* bytes = static_cast<char*>(std::malloc(16));
        volatile int past = 16;
        std::printf("%d\n", bytes[past]);
        std::free(bytes);
    } else if (std::strcmp(Mode, "undefined") == 0) {
        volatile int big = 0x7fffffff;
        std::printf("%d\n", big + 1);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1) Mode = argv[1];
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(64, 64);
    const int window = glutCreateWindow("sanitizer canary");
    if (!BindGLEntryPoints()) return 2;
    glutDisplayFunc(PlantedFaultDisplay);
    // The first frame comes once the window is mapped.
    while (!Drawn) glutMainLoopEvent();
    glutDestroyWindow(window);
    return 0;
}
