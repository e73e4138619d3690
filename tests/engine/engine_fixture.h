// Puts the demo back into its start-up state, with the recorder and the test platform in place
// of a window, before each test.
#pragma once

#include "gl_recorder.h"

#include "engine.h"
#include "test_platform.h"
#include "rotation.h"

#include <gtest/gtest.h>

class EngineTest : public testing::Test {
protected:
    void SetUp() override {
        InstallRecorder();
        ResetTestPlatform();
        ThePlatform = &TestPlatform;
        InitDemoState();
        CurrentEngine = 0;
        CrankAngle = 0.0f;
        WindowWidth = 800;
        WindowHeight = 500;
        WindowId = 1;
        RateFrames = 0;
        RateWindowStart = -1.0;
        ShownFps = 0;
        ShowRateSoFar = false;
        ReportFrames = 0;
        ReportStartMs = 0;
        ComposeCount = 0;
        for (EngineModel& eng : EngineModels)
            eng.ShaftDL = eng.RodDL = eng.PistonDL = eng.BlockDL = 0;
        // The stand-in GLU never dereferences the quadric.
        Q = reinterpret_cast<GLUquadric*>(&quadricStandIn);
        // What start-up enables.
        GL.enabled = {GL_DEPTH_TEST, GL_LIGHTING, GL_LIGHT0, GL_NORMALIZE};
    }

    int quadricStandIn = 0;
};
