#pragma once

#include <juce_core/juce_core.h>

/** Text that comes from the module is 8-bit: each byte is the code point of the same value (Latin-1). A null pointer
    gives empty text. Any thread. */
juce::String FromModuleText (const char* text);

/** The same for a fixed-size text field of a module record: reads up to the first NUL, at most `maxBytes` bytes, so
    a field without a terminator cannot run past its end. */
juce::String FromModuleField (const char* field, size_t maxBytes);
