/*
 * Defines the GLUT and GLU functions under their real names, so code linked with it runs without a
 * window. The drawing calls and the buffer swap are appended to the recorder's Calls log; the rest
 * only update counters and last-value globals. Those globals outlive a test, so ResetStandins has
 * to run between tests, and it leaves Calls and GL to the recorder.
 */
#include "gl_recorder.h"

#include <GL/freeglut.h>
#include <GL/glu.h>

#include "glut_standin.h"

#include <cstdio>

int StandinElapsedMs = 0;
int RedisplayRequests = 0;
int IdleFuncCalls = 0;
void (*StandinIdleFunc)() = nullptr;
int SwapCount = 0;
int DestroyedWindow = -1;
std::string BitmapText;
const void* BitmapFont = nullptr;
int TextCharsDrawnLit = 0;

void ResetStandins() {
    StandinElapsedMs = 0;
    RedisplayRequests = 0;
    IdleFuncCalls = 0;
    StandinIdleFunc = nullptr;
    SwapCount = 0;
    DestroyedWindow = -1;
    BitmapText.clear();
    BitmapFont = nullptr;
    TextCharsDrawnLit = 0;
}

// freeglut's GLUT_BITMAP_8_BY_13 is the address of this variable, so the null stored in it does
// not matter.
void* glutBitmap8By13 = nullptr;

int glutGet(GLenum query) {
    return query == GLUT_ELAPSED_TIME ? StandinElapsedMs : 0;
}

void glutPostRedisplay() {
    ++RedisplayRequests;
}

void glutIdleFunc(void (*callback)()) {
    ++IdleFuncCalls;
    StandinIdleFunc = callback;
}

void glutSwapBuffers() {
    Calls.push_back({"glutSwapBuffers", {}});
    ++SwapCount;
}

void glutDestroyWindow(int window) {
    DestroyedWindow = window;
    std::fprintf(stderr, "glutDestroyWindow(%d)\n", window);  // seen by exit tests
}

void glutBitmapCharacter(void* font, int character) {
    Calls.push_back({"glutBitmapCharacter", {double(character)}});
    BitmapFont = font;
    BitmapText += char(character);
    // Tests the enables as they stand at this call; with both on, the character still counts once.
    if (GL.enabled.count(GL_LIGHTING) || GL.enabled.count(GL_TEXTURE_2D)) ++TextCharsDrawnLit;
}

void gluCylinder(GLUquadric*, GLdouble base, GLdouble top, GLdouble height, GLint slices,
                 GLint stacks) {
    Calls.push_back({"gluCylinder", {base, top, height, double(slices), double(stacks)}});
}

void gluDisk(GLUquadric*, GLdouble inner, GLdouble outer, GLint slices, GLint loops) {
    Calls.push_back({"gluDisk", {inner, outer, double(slices), double(loops)}});
}

void gluQuadricOrientation(GLUquadric*, GLenum orientation) {
    Calls.push_back({"gluQuadricOrientation", {double(orientation)}});
    GL.quadricOrientation = int(orientation);
}
