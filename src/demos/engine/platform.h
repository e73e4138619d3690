// platform: where the demo's context lives, a GLUT window or an EGL context without a display.
//
// The demo's drawing calls only ThePlatform's services (the clock, the buffer swap, bitmap text,
// redisplay requests), so that it never knows which platform holds its context. Start-up picks
// one table, opens it, binds GL through it and hands it the run:
//
//     ThePlatform = options.Offscreen ? &OffscreenPlatform : &WindowPlatform;
//     if (!ThePlatform->Open(&argc, argv, 800, 500) || !ThePlatform->Bind()) return 1;
//     ThePlatform->InstallInput();  ...  ThePlatform->Run();
//
// A platform is a table of plain functions, one file each (platform_glut.cpp, platform_egl.cpp).
#pragma once

#include <cstdint>

struct Platform {
    const char* Name;  // "window" or "offscreen", for messages
    // Makes a context current that draws width x height pixels, or returns false after one
    // line on standard error. The window takes its GLUT arguments out of argv.
    bool (*Open)(int* argc, char** argv, int width, int height);
    // Fills the GL binding for that context: 1 on success, as the binding answers.
    int (*Bind)();
    // After binding: what the context needs before the first frame (the offscreen viewport),
    // false after a line on standard error.
    bool (*Prepare)();
    // The window's callbacks and menu; nothing offscreen.
    void (*InstallInput)();
    // Registers IdleStep as the idle pass while `on`, or no idle pass at all.
    void (*SetIdle)(bool on);
    // Runs the frames until the program ends; returns only if the window's loop does.
    void (*Run)();
    // Handles what waits (window events) without blocking: for runs that draw their own frames.
    void (*PumpEvents)();
    int32_t (*ElapsedMs)();  // milliseconds since Open
    void (*SwapBuffers)();
    void (*DrawText)(const char* text);  // 8 x 13 bitmap characters from the raster position
    void (*PostRedisplay)();
    // The buffer a frame is drawn into and read from (GL_BACK for a window and a pbuffer).
    uint32_t DrawBuffer;
};

extern const Platform WindowPlatform;
extern const Platform OffscreenPlatform;
extern const Platform* ThePlatform;  // WindowPlatform until start-up picks
