// platform: where the demo's context lives and where its input comes from; the only way to the
// window system.
//
// The demo calls only ThePlatform's services (the clock, the buffer swap, bitmap text, redisplay
// requests, the idle pass, closing the window), so that it never knows which backend holds its
// context; a backend calls the demo's callbacks (engine.h) with the neutral codes below. Start-up
// picks a row of Platforms, opens it, binds GL through it and hands it the run:
//
//     ThePlatform = options.Backend ? options.Backend : DefaultPlatform(options.Offscreen);
//     if (!ThePlatform->Open(&argc, argv, 800, 500) || !ThePlatform->Bind()) return 1;
//     ThePlatform->InstallInput();  ...  ThePlatform->Run();
//
// A backend is a record of plain functions, one file each (platform_glut.cpp, platform_egl.cpp,
// platform_win32.cpp), filled with designated initialisers. The tests put one of their own in
// ThePlatform.
#pragma once

#include <cstdint>

// Neutral input codes, whatever the window system calls them. Keys are the characters typed
// (8-bit codes, case kept); Esc is EscapeKey.
enum PointerButton : int32_t { LeftButton = 0, MiddleButton = 1, RightButton = 2, OtherButton = 3 };
enum PointerAction : int32_t { ButtonDown = 0, ButtonUp = 1 };
inline constexpr unsigned char EscapeKey = 27;

struct Platform {
    const char* Backend;  // its name on the command line: "glut", "egl", "win32"
    const char* Name;     // what holds the frames, for messages and reports: "window", "offscreen"
    bool Windowed;        // a window with input; false: frames drawn offscreen, no input
    // Makes a context current that draws width x height pixels and sets WindowId, or returns
    // false after one line on standard error. A window takes its own arguments out of argv.
    bool (*Open)(int* argc, char** argv, int width, int height);
    // Fills the GL binding for that context: 1 on success, as the binding answers.
    int (*Bind)();
    // After binding: what the context needs before the first frame (the offscreen viewport),
    // false after a line on standard error.
    bool (*Prepare)();
    // The window's callbacks and the pop-up menu made from CommandTable; nothing offscreen.
    void (*InstallInput)();
    // Makes IdleStep the idle pass while `on`, or no idle pass at all.
    void (*SetIdle)(bool on);
    // Runs the frames until the program ends; returns only if the window's loop does.
    void (*Run)();
    // Handles what waits (window events) without blocking: for runs that draw their own frames.
    void (*PumpEvents)();
    int32_t (*ElapsedMs)();  // milliseconds since Open
    void (*SwapBuffers)();
    void (*DrawText)(const char* text);  // 8 x 13 bitmap characters from the raster position
    void (*PostRedisplay)();
    void (*DestroyWindow)(int32_t window);  // WindowId: the window goes, the process stays
    // The buffer a frame is drawn into and read from (GL_BACK for a window and a pbuffer).
    uint32_t DrawBuffer;
};

// The backends, each defined only where its window system is built in.
extern const Platform GlutPlatform;   // a GLUT window
extern const Platform EglPlatform;    // EGL without a display, into a framebuffer object
extern const Platform Win32Platform;  // a Win32 window with a WGL context

// The backends built into this program, windowed ones first; PlatformCount rows.
extern const Platform* const Platforms[];
extern const int PlatformCount;

// The backend of that command-line name, or null.
const Platform* FindPlatform(const char* backend);
// The first windowed backend, or the first offscreen one; null when the build has none.
const Platform* DefaultPlatform(bool offscreen);

extern const Platform* ThePlatform;  // the default window until start-up picks
