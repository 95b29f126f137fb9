#include <dlfcn.h>

#include <cstdlib>
#include <initializer_list>

namespace
{
/** A bare X server (Xvfb without a window manager) has none of the window-manager atoms that JUCE's X code only looks
    up, and JUCE then asks for window properties named by atom 0 when it makes a menu or dialog window, which ends
    the process. This connection interns them before JUCE connects and stays open for the life of the process:
    the server forgets its atoms when its last client goes. */
struct WindowManagerAtoms
{
    WindowManagerAtoms()
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return;
        auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr)
            return;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        auto open = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        auto intern = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
        if (open == nullptr || intern == nullptr)
            return;
        if (auto* display = open (nullptr))
            for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                                "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
                intern (display, name, 0);
    }
};

const WindowManagerAtoms atoms;
} // namespace
