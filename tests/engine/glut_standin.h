// Stand-ins for the few GLUT and GLU functions the demo's callbacks call, so that the handlers
// and the frame run without a window. GLU's calls are logged into the GL recorder's stream.
#pragma once

#include <string>

extern int StandinElapsedMs;       // what glutGet(GLUT_ELAPSED_TIME) answers
extern int RedisplayRequests;      // glutPostRedisplay calls
extern int IdleFuncCalls;          // glutIdleFunc calls
extern void (*StandinIdleFunc)();  // the last idle callback registered
extern int SwapCount;
extern int DestroyedWindow;     // the last window glutDestroyWindow was given, or -1
extern std::string BitmapText;  // characters drawn with glutBitmapCharacter
extern const void* BitmapFont;  // the font of the last character
extern int TextCharsDrawnLit;   // characters drawn with lighting or texturing on

void ResetStandins();
