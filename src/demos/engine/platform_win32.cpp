// platform_win32.cpp: the demo in a Win32 window with a WGL context: its messages turned into
// the demo's callbacks, the pop-up menu made from CommandTable, an idle loop of its own and the
// project's 8 x 13 glyphs for the info line. opengl32.dll's WGL functions are found at run time,
// as the GL binding finds GL's, so the program links no GL library.

#include "gl_binding.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <windowsx.h>
// <windows.h> names DrawTextA or DrawTextW so, which would rename the platform's entry here.
#undef DrawText

#include "bitmap_font.h"
#include "engine.h"
#include "platform.h"

#include <chrono>
#include <cstdio>

namespace {

constexpr char Me[] = "engine: win32";
constexpr wchar_t WindowClass[] = L"QuillworksEngineDemo";

// The WGL entry points of opengl32.dll this file calls.
struct WglFunctions {
    HGLRC(WINAPI* CreateContext)(HDC);
    BOOL(WINAPI* MakeCurrent)(HDC, HGLRC);
};

// Our state: the window, its device context and GL context, its menu, and the loop's flags.
WglFunctions Wgl = {};
HWND Window = nullptr;
HDC Dc = nullptr;
HMENU Menu = nullptr;
bool InputInstalled = false;  // the callbacks may run: the scene is set up
bool Idle = false;
bool RedisplayPosted = true;  // a fresh window draws its first frame
std::chrono::steady_clock::time_point Start;

template <typename F>
bool Find(HMODULE library, const char* name, F* f) {
    *f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    return *f != nullptr;
}

void Reshape() {
    RECT client;
    GetClientRect(Window, &client);
    ReshapeWindow(client.right - client.left, client.bottom - client.top);
}

void Mouse(int32_t button, int32_t action, LPARAM at) {
    // A drag outside the window keeps its motion events and its release.
    if (action == ButtonDown)
        SetCapture(Window);
    else if (!(GetKeyState(VK_LBUTTON) < 0 || GetKeyState(VK_MBUTTON) < 0))
        ReleaseCapture();
    MouseButton(button, action, GET_X_LPARAM(at), GET_Y_LPARAM(at));
}

void ShowMenu(LPARAM at) {
    POINT p = {GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    ClientToScreen(Window, &p);
    // Item ids are row indices plus one: 0 means nothing was chosen.
    const int chosen = int(TrackPopupMenu(Menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN,
                                          p.x, p.y, 0, Window, nullptr));
    if (chosen > 0) MenuSelect(chosen - 1);
}

LRESULT CALLBACK WindowMessage(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (!InputInstalled) return DefWindowProcW(window, message, w, l);
    switch (message) {
        case WM_SIZE:
            // A minimised window has no area to draw in: it keeps its projection until restored.
            if (w != SIZE_MINIMIZED) Reshape();
            RedisplayPosted = true;
            return 0;
        case WM_PAINT:
            ValidateRect(window, nullptr);
            RedisplayPosted = true;
            return 0;
        case WM_ERASEBKGND:
            return 1;  // every frame clears the whole window itself
        case WM_CHAR:
            // Characters of one byte only, as GLUT's keyboard callback has them.
            if (w < 256) {
                POINT p;
                GetCursorPos(&p);
                ScreenToClient(window, &p);
                KeyPress(static_cast<unsigned char>(w), p.x, p.y);
            }
            return 0;
        case WM_LBUTTONDOWN: Mouse(LeftButton, ButtonDown, l); return 0;
        case WM_LBUTTONUP: Mouse(LeftButton, ButtonUp, l); return 0;
        case WM_MBUTTONDOWN: Mouse(MiddleButton, ButtonDown, l); return 0;
        case WM_MBUTTONUP: Mouse(MiddleButton, ButtonUp, l); return 0;
        case WM_RBUTTONDOWN: ShowMenu(l); return 0;
        case WM_MOUSEMOVE:
            // Motion with a button held only, as GLUT's motion callback.
            if (w & (MK_LBUTTON | MK_MBUTTON)) MouseMotion(GET_X_LPARAM(l), GET_Y_LPARAM(l));
            return 0;
        case WM_CLOSE:
            ExitDemo();  // the window's close box, as the menu's Exit
            return 0;
        default:
            return DefWindowProcW(window, message, w, l);
    }
}

bool OpenWindow(int*, char**, int width, int height) {
    const HMODULE opengl = LoadLibraryW(L"opengl32.dll");
    if (!opengl || !Find(opengl, "wglCreateContext", &Wgl.CreateContext) ||
        !Find(opengl, "wglMakeCurrent", &Wgl.MakeCurrent)) {
        std::fprintf(stderr, "%s: cannot open opengl32.dll's WGL functions\n", Me);
        return false;
    }
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_OWNDC;  // one device context for the window's life, as WGL wants
    windowClass.lpfnWndProc = WindowMessage;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.lpszClassName = WindowClass;
    if (!RegisterClassExW(&windowClass)) {
        std::fprintf(stderr, "%s: cannot register the window class (error %lu)\n", Me,
                     GetLastError());
        return false;
    }
    // The size asked is the client area's, as GLUT's.
    constexpr DWORD Style = WS_OVERLAPPEDWINDOW;
    RECT frame = {0, 0, width, height};
    AdjustWindowRect(&frame, Style, FALSE);
    Window = CreateWindowExW(0, WindowClass, L"OpenGL Engine Demo", Style, CW_USEDEFAULT,
                             CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
                             nullptr, nullptr, instance, nullptr);
    if (!Window) {
        std::fprintf(stderr, "%s: cannot create the window (error %lu)\n", Me, GetLastError());
        return false;
    }
    Dc = GetDC(Window);
    // RGB, double-buffered, with depth: GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH.
    PIXELFORMATDESCRIPTOR wanted = {};
    wanted.nSize = sizeof wanted;
    wanted.nVersion = 1;
    wanted.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    wanted.iPixelType = PFD_TYPE_RGBA;
    wanted.cColorBits = 24;
    wanted.cDepthBits = 24;
    wanted.iLayerType = PFD_MAIN_PLANE;
    const int format = ChoosePixelFormat(Dc, &wanted);
    HGLRC context = nullptr;
    if (format == 0 || !SetPixelFormat(Dc, format, &wanted) ||
        !(context = Wgl.CreateContext(Dc)) || !Wgl.MakeCurrent(Dc, context)) {
        std::fprintf(stderr, "%s: no OpenGL context for the window (error %lu)\n", Me,
                     GetLastError());
        return false;
    }
    ShowWindow(Window, SW_SHOWNORMAL);
    WindowId = 1;
    Start = std::chrono::steady_clock::now();
    return true;
}

bool NothingToPrepare() {
    return true;
}

void InstallWindowInput() {
    // The pop-up menu: a labelled row's index, plus one, is its item's id.
    Menu = CreatePopupMenu();
    for (int i = 0; i < CommandCount; ++i) {
        const char* label = CommandTable[i].MenuLabel;
        if (label) AppendMenuA(Menu, MF_STRING, UINT_PTR(i + 1), label);
    }
    InputInstalled = true;
    // The first reshape, as GLUT gives it when the window appears.
    Reshape();
}

void SetWindowIdle(bool on) {
    Idle = on;
}

void PumpWindowEvents() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);  // key presses become WM_CHAR
        DispatchMessageW(&message);
    }
}

// GLUT's loop: events first, then the idle pass while there is one, then a frame when one was
// asked for; with nothing to do it waits for the next message.
void RunWindow() {
    for (;;) {
        PumpWindowEvents();
        if (Idle) IdleStep();
        if (RedisplayPosted) {
            RedisplayPosted = false;
            DrawScene();
        } else if (!Idle) {
            WaitMessage();
        }
    }
}

int32_t WindowElapsedMs() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - Start);
    return int32_t(ms.count());
}

void SwapWindowBuffers() {
    SwapBuffers(Dc);
}

void PostWindowRedisplay() {
    RedisplayPosted = true;
}

void DestroyDemoWindow(int32_t) {
    if (Window) DestroyWindow(Window);
    Window = nullptr;
}

}  // namespace

const Platform Win32Platform = {
    .Backend = "win32",
    .Name = "window",
    .Windowed = true,
    .Open = OpenWindow,
    .Bind = BindGLEntryPoints,
    .Prepare = NothingToPrepare,
    .InstallInput = InstallWindowInput,
    .SetIdle = SetWindowIdle,
    .Run = RunWindow,
    .PumpEvents = PumpWindowEvents,
    .ElapsedMs = WindowElapsedMs,
    .SwapBuffers = SwapWindowBuffers,
    .DrawText = DrawBitmapText,
    .PostRedisplay = PostWindowRedisplay,
    .DestroyWindow = DestroyDemoWindow,
    .DrawBuffer = GL_BACK,
};
