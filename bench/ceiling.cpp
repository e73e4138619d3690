// The ceiling of the driver and window: the demo's window and visual, cleared and swapped as
// fast as the idle loop allows, reported in the demo's console format. Nothing else is drawn.
#include "gl_binding.h"

#include <GL/freeglut.h>

#include "demo_window.h"

#include <cstdio>
#include <cstdlib>

namespace {

int ReportFrames = 0;
int ReportStartMs = 0;

void Display() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const int t = glutGet(GLUT_ELAPSED_TIME);
    ++ReportFrames;
    if (t - ReportStartMs >= 5000) {
        const float seconds = (t - ReportStartMs) / 1000.0f;
        std::printf("%d frames in %6.3f seconds = %6.3f FPS\n", ReportFrames, seconds,
                    ReportFrames / seconds);
        std::fflush(stdout);
        ReportStartMs = t;
        ReportFrames = 0;
    }
    glutSwapBuffers();
}

void Key(unsigned char key, int, int) {
    if (key == 27) std::exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    OpenDemoWindow(&argc, argv);
    if (!BindGLEntryPoints()) {
        std::fprintf(stderr, "ceiling: could not bind OpenGL\n");
        return 1;
    }
    glClearColor(0.3f, 0.3f, 0.3f, 0.0f);
    glutDisplayFunc(Display);
    glutKeyboardFunc(Key);
    glutIdleFunc(glutPostRedisplay);
    glutMainLoop();
    return 0;
}
