// A GL that only listens: InstallRecorder fills the binding's slots that the demo uses with
// functions that log each call and keep the bits of state the tests ask about. The test platform
// and the GLU stand-ins (test_platform.cpp) log into the same place, so a test sees one ordered
// stream.
#pragma once

#include "gl_binding.h"

#include <map>
#include <set>
#include <string>
#include <vector>

struct GLCall {
    std::string name;
    std::vector<double> args;
};

// One glBegin ... glEnd batch with what was emitted inside it.
struct Batch {
    GLenum mode;
    std::vector<std::vector<float>> vertices;
    std::vector<std::vector<float>> normals;  // the current normal at each vertex
};

struct RecordedState {
    std::set<GLenum> enabled;
    bool depthMask = true;
    float lineWidth = 1.0f;
    GLenum polygonMode = GL_FILL;
    float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    float colour[4] = {1, 1, 1, 1};
    int matrixDepth = 0;              // pushes minus pops
    int lowestDepth = 0;              // a negative value means a pop without its push
    int quadricOrientation = 100020;  // GLU_OUTSIDE
    unsigned nextListName = 1;
    std::set<unsigned> liveLists;
    unsigned compiling = 0;  // the list being compiled, 0 outside glNewList ... glEndList
    int rasterX = -1, rasterY = -1;
};

extern std::vector<GLCall> Calls;
extern RecordedState GL;

// Resets the log and the state and points the slots at the recorder. The version flags are set
// as a 1.4 context with GL_ARB_window_pos.
void InstallRecorder();
void ClearCalls();

int CountCalls(const std::string& name);
std::vector<GLCall> CallsNamed(const std::string& name);
std::vector<Batch> Batches();
std::vector<std::string> CallNames();
