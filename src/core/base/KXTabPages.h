#pragma once

/** The page of the side tab window a caller asks for. */
enum KXTabPages : int
{
    TAB_MIDI = 0,
    TAB_MPE = 1,
    /** No page: passed when the window is hidden; showing the window with it selects no tab. */
    TAB_NONE = 2
};
