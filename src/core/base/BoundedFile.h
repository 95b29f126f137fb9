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

/** As Read, and `errorNumber` gets the system's error number of a failed open or read (0 for a file that is no
    regular one or too large), so a caller tells a file that is absent from one it cannot read. */
bool Read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& out, juce::String& error,
           int& errorNumber);

/** True when `file` is a regular file (a link to one is followed), for a reader that opens it by its name (a ZIP
    archive, a stream): it is opened without blocking, so a named pipe does not wait for a writer, and looked at
    through that descriptor; a device is never read. False, with `error` saying why, otherwise. */
bool IsRegular (const juce::File& file, juce::String& error);
} // namespace BoundedFile
