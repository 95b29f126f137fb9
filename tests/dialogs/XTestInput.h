#pragma once

#include <string>
#include <vector>

/** Real input on the X display named by DISPLAY, through the X test extension: the events take the whole input path
    of the program under test, key state included. Screen coordinates. */
class XTestInput
{
public:
    XTestInput();
    ~XTestInput();

    /** False when there is no display or no test extension. */
    bool IsAvailable() const { return display != nullptr; }

    void MoveTo (int x, int y);
    void Click (int x, int y);
    /** A left click with a key held down (a keysym name such as "Control_L"). */
    void ClickWithKey (int x, int y, const char* keysymName);
    /** A right-button click. */
    void RightClick (int x, int y);
    /** Wheel notches at a point, as X sends them (buttons 4 and 5): positive `notches` turn the wheel up. */
    void Wheel (int x, int y, int notches);
    /** The left button alone, for drags. */
    void Press();
    void Release();

    /** Presses and releases the key of a keysym name ("y", "Escape", "Return"). */
    void PressKey (const char* keysymName);
    /** Types printable ASCII text key by key, holding Shift for the characters that need it. */
    void TypeText (const char* text);
    /** The key alone going down or up, for holds. */
    void KeyDown (const char* keysymName);
    void KeyUp (const char* keysymName);

    /** Whether the pointer is at (x, y) now, asked on this object's own connection (never the program's). */
    bool PointerIsAt (int x, int y);

    /** The serial number of the cursor the display shows now (each cursor made has its own), through the X fixes
        extension; 0 without it. */
    unsigned long ShownCursorSerial();

    /** A window's property of 32-bit items, named with its type, as the server holds it (asked on this object's
        connection); empty when the window has no such property of that type. */
    std::vector<unsigned long> WindowProperty (unsigned long window, const char* property, const char* type);

    /** The name of an atom of the display; empty for none. */
    std::string AtomName (unsigned long atom);

    /** What the display shows in a rectangle of the screen, row by row, each pixel as 0xRRGGBB, read on this
        object's connection; empty without a display or when the rectangle leaves the screen. */
    std::vector<unsigned long> ScreenPixels (int x, int y, int width, int height);

private:
    void Sync();

    void* display = nullptr;
};
