// The demo's window for the benchmarks that need its context: the same size, visual and title.
#pragma once

#include <GL/freeglut.h>

inline int OpenDemoWindow(int* argc, char** argv) {
    glutInitWindowSize(800, 500);
    glutInit(argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    return glutCreateWindow("OpenGL Engine Demo");
}
