// A platform for the engine's tests: what the demo asks of its window system is counted here,
// and its clock reads what the test sets. The fixture puts it in ThePlatform. GLU's few calls
// are stand-ins at link time (test_platform.cpp), logged into the GL recorder's stream.
#pragma once

#include "platform.h"

#include <string>

extern const Platform TestPlatform;

extern int TestClockMs;        // what ElapsedMs answers
extern int RedisplayRequests;  // PostRedisplay calls
extern int SetIdleCalls;       // SetIdle calls
extern bool IdleOn;            // what the last SetIdle asked for
extern int SwapCount;
extern int DestroyedWindow;  // the last window DestroyWindow was given, or -1
extern std::string DrawnText;  // characters drawn through DrawText
extern int TextDrawnLit;       // DrawText calls made with lighting or texturing on

void ResetTestPlatform();
