// A hidden window with a current WGL context (under Wine, Mesa's llvmpipe), for the Windows
// tests and benchmarks of the binding.
//
//     WglWindow window;
//     if (!OpenWglWindow(&window, "my_test")) ...;   // its context is current on this thread
//     CloseWglWindow(&window);
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

struct WglWindow {
    HWND Window = nullptr;
    HDC Device = nullptr;
    HGLRC Context = nullptr;
};

// False when the window, its pixel format or its context cannot be made current.
inline bool OpenWglWindow(WglWindow* w, const char* name) {
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass = {};
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = name;
    RegisterClassA(&windowClass);
    // Never shown: the context needs a window's pixel format, not a visible window.
    w->Window = CreateWindowA(name, name, WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                              instance, nullptr);
    if (!w->Window) return false;
    w->Device = GetDC(w->Window);
    PIXELFORMATDESCRIPTOR format = {};
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 24;
    format.cDepthBits = 24;
    const int chosen = ChoosePixelFormat(w->Device, &format);
    if (!chosen || !SetPixelFormat(w->Device, chosen, &format)) return false;
    w->Context = wglCreateContext(w->Device);
    return w->Context && wglMakeCurrent(w->Device, w->Context);
}

inline void CloseWglWindow(WglWindow* w) {
    wglMakeCurrent(nullptr, nullptr);
    if (w->Context) wglDeleteContext(w->Context);
    if (w->Device) ReleaseDC(w->Window, w->Device);
    if (w->Window) DestroyWindow(w->Window);
    *w = WglWindow{};
}
