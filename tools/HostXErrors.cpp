#include <X11/Xlib.h>

namespace
{
/** Xlib's default handler ends the process on any protocol error; hosts install their own. Without a window manager
    JUCE's editor windows set properties whose atoms do not exist, which is harmless. */
int IgnoreXErrors (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

void IgnoreXProtocolErrors()
{
    XSetErrorHandler (IgnoreXErrors);
}
