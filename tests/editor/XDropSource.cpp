#include "XDropSource.h"

#if PLINKETT_HAS_XTEST
 #include <X11/Xatom.h>
 #include <X11/Xlib.h>

 #include <cstdlib>

namespace
{
::Display* D (void* d)
{
    return static_cast<::Display*> (d);
}

/** The protocol version offered: JUCE takes version 3 only. */
constexpr long XDND_VERSION = 3;

Atom AtomOf (void* display, const char* name)
{
    return XInternAtom (D (display), name, False);
}

/** Xlib's default handler ends the process on any protocol error; a host installs its own, and so does this test
    process, standing in for the host (JUCE sets window properties whose atoms a bare server lacks). */
int IgnoreXErrors (::Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

XDropSource::XDropSource()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return;
    XSetErrorHandler (IgnoreXErrors);
    display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    source = XCreateSimpleWindow (D (display), DefaultRootWindow (D (display)), 0, 0, 1, 1, 0, 0, 0);
}

XDropSource::~XDropSource()
{
    if (display == nullptr)
        return;
    XDestroyWindow (D (display), source);
    XCloseDisplay (D (display));
}

void XDropSource::Send (const char* type, long l1, long l2, long l3, long l4)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = AtomOf (display, type);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) source;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent (D (display), target, False, NoEventMask, &event);
    XFlush (D (display));
}

void XDropSource::Start (unsigned long window, int atX, int atY, const std::string& uriList)
{
    if (display == nullptr)
        return;
    target = window;
    offered = uriList;
    x = atX;
    y = atY;
    requests = 0;
    dropped = finished = false;
    XSetSelectionOwner (D (display), AtomOf (display, "XdndSelection"), source, CurrentTime);
    // One type, carried in the message itself (no type list on the source window).
    Send ("XdndEnter", XDND_VERSION << 24, (long) AtomOf (display, "text/uri-list"), None, None);
    Send ("XdndPosition", 0, ((long) x << 16) | (long) y, CurrentTime, (long) AtomOf (display, "XdndActionCopy"));
}

bool XDropSource::Service()
{
    if (display == nullptr)
        return true;
    while (XPending (D (display)) > 0)
    {
        XEvent event;
        XNextEvent (D (display), &event);
        if (event.type == SelectionRequest)
        {
            // The target asks for the list: it gets exactly the offered bytes, whatever they are.
            const auto& request = event.xselectionrequest;
            ++requests;
            XChangeProperty (D (display), request.requestor, request.property, request.target, 8, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (offered.data()), (int) offered.size());
            XEvent notify {};
            notify.xselection.type = SelectionNotify;
            notify.xselection.requestor = request.requestor;
            notify.xselection.selection = request.selection;
            notify.xselection.target = request.target;
            notify.xselection.property = request.property;
            notify.xselection.time = request.time;
            XSendEvent (D (display), request.requestor, False, NoEventMask, &notify);
            XFlush (D (display));
        }
        else if (event.type == ClientMessage && event.xclient.message_type == AtomOf (display, "XdndStatus")
                 && ! dropped)
        {
            // The target has seen the position: the button goes up.
            dropped = true;
            Send ("XdndDrop", 0, CurrentTime, 0, 0);
        }
        else if (event.type == ClientMessage && event.xclient.message_type == AtomOf (display, "XdndFinished"))
        {
            finished = true;
        }
    }
    return finished;
}

#else

XDropSource::XDropSource() = default;
XDropSource::~XDropSource() = default;
void XDropSource::Send (const char*, long, long, long, long) {}
void XDropSource::Start (unsigned long, int, int, const std::string&) {}
bool XDropSource::Service()
{
    return true;
}

#endif
