#pragma once

#include <juce_core/juce_core.h>

/** Reading files whose size and kind the user's folders decide. Any thread. */
namespace BoundedFile
{
/** Reads `file` whole into `out` when it is a regular file (a link to one is followed) of at most `maxBytes` bytes.
    The kind and the size are taken from the opened file, and the read stops one byte past the cap, so a link to a
    device ("/dev/zero"), a pipe or a file that grows while it is read never fills memory. False, with `error`
    saying why and `out` empty, otherwise. */
bool Read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& out, juce::String& error);
} // namespace BoundedFile
