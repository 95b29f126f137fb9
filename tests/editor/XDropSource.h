#pragma once

#include <string>

/** A file manager dragging files onto a window of the display named by DISPLAY, on an X connection of its own: it
    offers a URI list ("text/uri-list") of exactly the bytes given and drops it through the XDND protocol (enter,
    position, the target's status, drop, the target's request for the list, finished). It is driven from the
    program's message thread between rounds of its message loop (Service), so the program answers as it would to a
    real drag. */
class XDropSource
{
public:
    XDropSource();
    ~XDropSource();

    /** False without a display (or without Xlib in this build). */
    bool IsAvailable() const { return display != nullptr; }

    /** Begins a drop of `uriList` on the top-level `window` at the screen point (x, y). */
    void Start (unsigned long window, int x, int y, const std::string& uriList);

    /** Answers what the target sent so far and takes the next step; true once the target has finished the drop. */
    bool Service();

    /** How many times the target asked for the list. */
    int Requests() const { return requests; }

private:
    void Send (const char* type, long l1, long l2, long l3, long l4);

    void* display = nullptr;
    unsigned long source = 0, target = 0;
    std::string offered;
    int x = 0, y = 0, requests = 0;
    bool dropped = false, finished = false;
};
