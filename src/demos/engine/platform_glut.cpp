// platform_glut.cpp: the demo in a GLUT window, with its callbacks, its menu and GLUT's clock.

#include "gl_binding.h"

#include <GL/freeglut.h>

#include "engine.h"
#include "platform.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// X keeps a window's sides in 16 bits, signed.
constexpr int LargestWindowSide = 32767;

// GLUT's fatal errors as the demo's one-line messages; a missing display points to --offscreen.
// GLUT would end the program itself; with a handler it is the handler's to end.
[[noreturn]] void GlutError(const char* format, va_list arguments) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    const bool display = std::strstr(text, "display") != nullptr;
    std::fprintf(stderr, "engine: %s%s\n", text,
                 display ? " (--offscreen draws without a display)" : "");
    std::exit(EXIT_FAILURE);
}

bool OpenWindow(int* argc, char** argv, int width, int height) {
    glutInitErrorFunc(GlutError);
    glutInitWindowSize(width, height);
    glutInit(argc, argv);
    // -geometry may have asked for another size: the one the window will have.
    const int w = glutGet(GLUT_INIT_WINDOW_WIDTH), h = glutGet(GLUT_INIT_WINDOW_HEIGHT);
    if (w > LargestWindowSide || h > LargestWindowSide) {
        std::fprintf(stderr, "engine: a %dx%d window is larger than the window system makes (at most %dx%d)\n",
                     w, h, LargestWindowSide, LargestWindowSide);
        return false;
    }
    if (w > 0 && h > 0) {
        WindowWidth = w;
        WindowHeight = h;
    }
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    WindowId = glutCreateWindow("OpenGL Engine Demo");
    return true;
}

bool NothingToPrepare() {
    return true;
}

// GLUT's codes for the neutral ones; wheel steps and extra buttons are OtherButton.
void GlutMouse(int button, int state, int x, int y) {
    const int32_t neutral = button == GLUT_LEFT_BUTTON     ? LeftButton
                            : button == GLUT_MIDDLE_BUTTON ? MiddleButton
                            : button == GLUT_RIGHT_BUTTON  ? RightButton
                                                           : OtherButton;
    MouseButton(neutral, state == GLUT_DOWN ? ButtonDown : ButtonUp, x, y);
}

void InstallWindowInput() {
    glutReshapeFunc(ReshapeWindow);
    glutMouseFunc(GlutMouse);
    glutMotionFunc(MouseMotion);
    glutKeyboardFunc(KeyPress);
    glutDisplayFunc(DrawScene);

    // The pop-up menu: a labelled row's index is its entry's value.
    glutCreateMenu(MenuSelect);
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

const Platform GlutPlatform = {
    .Backend = "glut",
    .Name = "window",
    .Windowed = true,
    .Open = OpenWindow,
    .Bind = BindGLEntryPoints,
    .Prepare = NothingToPrepare,
    .InstallInput = InstallWindowInput,
    .SetIdle = SetWindowIdle,
    .Run = glutMainLoop,
    .PumpEvents = glutMainLoopEvent,
    .ElapsedMs = WindowElapsedMs,
    .SwapBuffers = glutSwapBuffers,
    .DrawText = DrawWindowText,
    .PostRedisplay = glutPostRedisplay,
    .DestroyWindow = glutDestroyWindow,
    .DrawBuffer = GL_BACK,
};
