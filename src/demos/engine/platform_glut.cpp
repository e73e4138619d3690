// platform_glut.cpp: the demo in a GLUT window, with its callbacks, its menu and GLUT's clock.

#include "gl_binding.h"

#include <GL/freeglut.h>

#include "engine.h"
#include "platform.h"

namespace {

// The size is set before glutInit, so that a -geometry argument, which glutInit reads and removes
// from argv, overrides the default.
bool OpenWindow(int* argc, char** argv, int width, int height) {
    glutInitWindowSize(width, height);
    glutInit(argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    WindowId = glutCreateWindow("OpenGL Engine Demo");
    return true;
}

bool NothingToPrepare() {
    return true;
}

// GLUT attaches callbacks and menu to the current window, so OpenWindow must have run first.
void InstallWindowInput() {
    glutReshapeFunc(ReshapeWindow);
    glutMouseFunc(MouseButton);
    glutMotionFunc(MouseMotion);
    glutKeyboardFunc(KeyPress);
    glutDisplayFunc(DrawScene);

    // The pop-up menu: a labelled row's index is its entry's value.
    glutCreateMenu(MenuSelect);
    // A row without a label is skipped but still uses up its index, so MenuSelect receives a
    // position in CommandTable, not in the menu.
    for (int i = 0; i < CommandCount; ++i)
        if (CommandTable[i].MenuLabel) glutAddMenuEntry(CommandTable[i].MenuLabel, i);
    glutAttachMenu(GLUT_RIGHT_BUTTON);
}

void SetWindowIdle(bool on) {
    glutIdleFunc(on ? IdleStep : nullptr);
}

int32_t WindowElapsedMs() {
    return glutGet(GLUT_ELAPSED_TIME);
}

// glutBitmapCharacter moves the raster position on by the character's width, which is what sets
// the text out in a row.
void DrawWindowText(const char* text) {
    for (const char* c = text; *c; ++c) glutBitmapCharacter(GLUT_BITMAP_8_BY_13, *c);
}

}  // namespace

const Platform WindowPlatform = {
    "window",         OpenWindow,      BindGLEntryPoints, NothingToPrepare,
    InstallWindowInput, SetWindowIdle, glutMainLoop,      glutMainLoopEvent,
    WindowElapsedMs,  glutSwapBuffers, DrawWindowText,    glutPostRedisplay,
    GL_BACK,
};

const Platform* ThePlatform = &WindowPlatform;
