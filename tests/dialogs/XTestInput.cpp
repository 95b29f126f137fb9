/*
 * Drives the pointer and keyboard of an X display with fake events, and reads back the pointer
 * position, the cursor, window properties and pixels. Everything goes over the one connection that
 * the constructor opens and the destructor closes. A null connection means that no input is
 * possible: the operations then return at once with nothing, false, 0 or an empty result. Events
 * are followed by Sync, so the server has handled them before the caller goes on. Buttons and keys
 * pressed alone stay down on the server until the matching release. Without PLINKETT_HAS_XTEST,
 * empty bodies take over and the connection stays null.
 */
#include "XTestInput.h"

#if PLINKETT_HAS_XTEST
 #include <X11/Xlib.h>
 #include <X11/Xutil.h>
 #include <X11/extensions/XTest.h>
 #if PLINKETT_HAS_XFIXES
  #include <X11/extensions/Xfixes.h>
 #endif

 #include <cstdlib>

namespace
{
::Display* D (void* d)
{
    // The header keeps the connection as void*, so files that include it are spared the Xlib
    // headers and macros such as None and Success. This cast brings the type back.
    return static_cast<::Display*> (d);
}

/** Xlib's default handler ends the process on any protocol error. A plug-in's host installs its own; JUCE does so
    only in standalone applications. Without a window manager, JUCE sets window properties whose atoms do not
    exist, which is harmless, so this test process, standing in for the host, ignores protocol errors. */
int IgnoreXErrors (::Display*, XErrorEvent*)
{
    // Xlib ignores the value returned by an error handler.
    return 0;
}
} // namespace

XTestInput::XTestInput()
{
    // Without DISPLAY the object stays unavailable and the process keeps the error handler it had.
    if (std::getenv ("DISPLAY") == nullptr)
        return;

    // The handler belongs to the whole process, not to one connection, so it also covers
    // connections opened by JUCE. It stays in force after this object is gone.
    XSetErrorHandler (IgnoreXErrors);

    auto* d = XOpenDisplay (nullptr);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // The call insists on all four results, though only its answer counts. If the server lacks the
    // extension, the connection is closed and the pointer cleared, so the destructor does not
    // close it again.
    if (d != nullptr && ! XTestQueryExtension (d, &eventBase, &errorBase, &major, &minor))
    {
        XCloseDisplay (d);
        d = nullptr;
    }
    display = d;
}

XTestInput::~XTestInput()
{
    if (display != nullptr)
        XCloseDisplay (D (display));
}

void XTestInput::Sync()
{
    // XSync sends the buffered requests and waits until the server has processed them; False keeps
    // events already queued. There is no null check here, so callers must have made it.
    XSync (D (display), False);
}

void XTestInput::MoveTo (int x, int y)
{
    if (display == nullptr)
        return;
    // Screen -1 stands for the screen the pointer is on. The last argument of the fake event calls
    // is a delay in milliseconds; CurrentTime is 0, so the event happens at once.
    XTestFakeMotionEvent (D (display), -1, x, y, CurrentTime);
    Sync();
}

void XTestInput::Click (int x, int y)
{
    if (display == nullptr)
        return;
    MoveTo (x, y);
    XTestFakeButtonEvent (D (display), 1, True, CurrentTime);
    Sync();
    XTestFakeButtonEvent (D (display), 1, False, CurrentTime);
    Sync();
}

void XTestInput::RightClick (int x, int y)
{
    if (display == nullptr)
        return;
    MoveTo (x, y);
    XTestFakeButtonEvent (D (display), 3, True, CurrentTime);
    Sync();
    XTestFakeButtonEvent (D (display), 3, False, CurrentTime);
    Sync();
}

void XTestInput::Wheel (int x, int y, int notches)
{
    if (display == nullptr)
        return;
    MoveTo (x, y);
    // X reports each notch as a press and release of button 4 (up) or 5 (down).
    const unsigned int button = notches > 0 ? 4 : 5;
    // With 0 notches only the pointer moves; with -2, button 5 is pressed and released twice.
    for (int i = 0; i < std::abs (notches); ++i)
    {
        XTestFakeButtonEvent (D (display), button, True, CurrentTime);
        Sync();
        XTestFakeButtonEvent (D (display), button, False, CurrentTime);
        Sync();
    }
}

void XTestInput::ClickWithKey (int x, int y, const char* keysymName)
{
    if (display == nullptr)
        return;
    // The key goes down before Click moves the pointer and comes up after the button is released,
    // so the motion and both button events carry the key's state.
    const auto code = XKeysymToKeycode (D (display), XStringToKeysym (keysymName));
    XTestFakeKeyEvent (D (display), code, True, CurrentTime);
    Sync();
    Click (x, y);
    XTestFakeKeyEvent (D (display), code, False, CurrentTime);
    Sync();
}

void XTestInput::Press()
{
    if (display == nullptr)
        return;
    // No move is made here: the button goes down wherever the last MoveTo left the pointer. A drag
    // is Press, one or more MoveTo calls, then Release.
    XTestFakeButtonEvent (D (display), 1, True, CurrentTime);
    Sync();
}

void XTestInput::Release()
{
    if (display == nullptr)
        return;
    XTestFakeButtonEvent (D (display), 1, False, CurrentTime);
    Sync();
}

void XTestInput::PressKey (const char* keysymName)
{
    KeyDown (keysymName);
    KeyUp (keysymName);
}

void XTestInput::TypeText (const char* text)
{
    if (display == nullptr)
        return;
    auto* d = D (display);
    const auto shift = XKeysymToKeycode (d, XStringToKeysym ("Shift_L"));
    for (const char* c = text; *c != 0; ++c)
    {
        // Printable ASCII characters are their own keysyms.
        const auto keysym = (KeySym) (unsigned char) *c;
        // The cast through unsigned char above keeps a char with its top bit set from becoming a
        // huge keysym. A character that no key produces gets code 0 and is skipped.
        const auto code = XKeysymToKeycode (d, keysym);
        if (code == 0)
            continue;
        int symsPerCode = 0;
        auto* syms = XGetKeyboardMapping (d, code, 1, &symsPerCode);
        // The first keysym of a key is the plain one and the second the shifted one. On a key
        // listing a and A, typing A matches only the second, so Shift is needed; typing a matches
        // the first, so it is not.
        const bool shifted = syms != nullptr && symsPerCode > 1 && syms[0] != keysym && syms[1] == keysym;
        if (syms != nullptr)
            XFree (syms);
        // Shift is held for this character alone, so it cannot leak into the next one.
        if (shifted)
            XTestFakeKeyEvent (d, shift, True, CurrentTime);
        XTestFakeKeyEvent (d, code, True, CurrentTime);
        XTestFakeKeyEvent (d, code, False, CurrentTime);
        if (shifted)
            XTestFakeKeyEvent (d, shift, False, CurrentTime);
        Sync();
    }
}

void XTestInput::KeyDown (const char* keysymName)
{
    if (display == nullptr)
        return;
    XTestFakeKeyEvent (D (display), XKeysymToKeycode (D (display), XStringToKeysym (keysymName)), True, CurrentTime);
    Sync();
}

void XTestInput::KeyUp (const char* keysymName)
{
    if (display == nullptr)
        return;
    XTestFakeKeyEvent (D (display), XKeysymToKeycode (D (display), XStringToKeysym (keysymName)), False, CurrentTime);
    Sync();
}

bool XTestInput::PointerIsAt (int x, int y)
{
    if (display == nullptr)
        return false;
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    // The position on the root window is all that is compared; the call requires the other
    // variables.
    XQueryPointer (D (display), DefaultRootWindow (D (display)), &root, &child, &rootX, &rootY, &winX, &winY, &mask);
    return rootX == x && rootY == y;
}

unsigned long XTestInput::ShownCursorSerial()
{
 #if PLINKETT_HAS_XFIXES
    int eventBase = 0, errorBase = 0;
    if (display == nullptr || ! XFixesQueryExtension (D (display), &eventBase, &errorBase))
        return 0;
    auto* image = XFixesGetCursorImage (D (display));
    if (image == nullptr)
        return 0;
    // The serial is copied out before the image is freed. The pixels share the allocation of the
    // struct, so one XFree releases both.
    const auto serial = image->cursor_serial;
    XFree (image);
    return serial;
 #else
    return 0;
 #endif
}

std::vector<unsigned long> XTestInput::WindowProperty (unsigned long window, const char* property, const char* type)
{
    std::vector<unsigned long> items;
    if (display == nullptr)
        return items;
    // True asks only for atoms that already exist. A name the server has never seen gives None,
    // and then no window can have such a property.
    const auto propertyAtom = XInternAtom (D (display), property, True);
    const auto typeAtom = XInternAtom (D (display), type, True);
    if (propertyAtom == None || typeAtom == None)
        return items;

    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, bytesAfter = 0;
    unsigned char* data = nullptr;
    // Reads at most 1024 items from the start and, by False, leaves the property in place. When
    // the property has another type, the call still succeeds but reports that type and no items,
    // so the type and format are compared as well.
    if (XGetWindowProperty (D (display), (::Window) window, propertyAtom, 0, 1024, False, typeAtom, &actualType,
                            &actualFormat, &count, &bytesAfter, &data)
            == Success
        && actualType == typeAtom && actualFormat == 32 && data != nullptr)
    {
        // Xlib hands 32-bit items over as longs.
        const auto* values = reinterpret_cast<const long*> (data);
        for (unsigned long i = 0; i < count; ++i)
            items.push_back ((unsigned long) values[i]);
    }
    // The buffer can be allocated even when the checks above fail or there are no items, so it is
    // freed outside that branch.
    if (data != nullptr)
        XFree (data);
    return items;
}

std::string XTestInput::AtomName (unsigned long atom)
{
    if (display == nullptr || atom == None)
        return {};
    std::string name;
    if (auto* text = XGetAtomName (D (display), (Atom) atom))
    {
        name = text;
        XFree (text);
    }
    return name;
}

std::vector<unsigned long> XTestInput::ScreenPixels (int x, int y, int width, int height)
{
    std::vector<unsigned long> pixels;
    if (display == nullptr || width <= 0 || height <= 0)
        return pixels;
    auto* d = D (display);
    const auto root = DefaultRootWindow (d);
    XWindowAttributes screen {};
    // XGetImage fails with a protocol error when the rectangle leaves the root window, so it is
    // checked first. A rectangle that ends exactly at the screen's edge passes.
    if (XGetWindowAttributes (d, root, &screen) == 0 || x < 0 || y < 0 || x + width > screen.width
        || y + height > screen.height)
        return pixels;
    auto* image = XGetImage (d, root, x, y, (unsigned int) width, (unsigned int) height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return pixels;
    pixels.reserve ((size_t) (width * height));
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            pixels.push_back (XGetPixel (image, column, row) & 0xffffffUL);
    // Releases the pixel data along with the image struct.
    XDestroyImage (image);
    return pixels;
}

#else

XTestInput::XTestInput() = default;
XTestInput::~XTestInput() = default;
void XTestInput::Sync() {}
void XTestInput::MoveTo (int, int) {}
void XTestInput::Click (int, int) {}
void XTestInput::RightClick (int, int) {}
void XTestInput::Wheel (int, int, int) {}
void XTestInput::ClickWithKey (int, int, const char*) {}
void XTestInput::Press() {}
void XTestInput::Release() {}
void XTestInput::PressKey (const char*) {}
void XTestInput::TypeText (const char*) {}
void XTestInput::KeyDown (const char*) {}
void XTestInput::KeyUp (const char*) {}
bool XTestInput::PointerIsAt (int, int) { return false; }
unsigned long XTestInput::ShownCursorSerial() { return 0; }
std::vector<unsigned long> XTestInput::WindowProperty (unsigned long, const char*, const char*) { return {}; }
std::string XTestInput::AtomName (unsigned long) { return {}; }
std::vector<unsigned long> XTestInput::ScreenPixels (int, int, int, int) { return {}; }

#endif
