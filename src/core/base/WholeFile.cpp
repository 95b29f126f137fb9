#include "core/base/WholeFile.h"

#include "core/base/BoundedFile.h"
#include "core/base/TemporarySibling.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int COMPARE_CHUNK_BYTES = 65536;
} // namespace

namespace WholeFile
{
bool Holds (const juce::File& file, const void* data, size_t numBytes)
{
    // A pipe or device at the name is no copy of the bytes, and is never opened in a way that waits.
    juce::String notRegular;
    if (! BoundedFile::IsRegular (file, notRegular) || file.getSize() != (juce::int64) numBytes)
        return false;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    juce::HeapBlock<char> chunk (COMPARE_CHUNK_BYTES);
    const auto* expected = static_cast<const char*> (data);
    size_t compared = 0;
    while (compared < numBytes)
    {
        const int wanted = (int) std::min ((size_t) COMPARE_CHUNK_BYTES, numBytes - compared);
        if (in.read (chunk.get(), wanted) != wanted || std::memcmp (chunk.get(), expected + compared, (size_t) wanted) != 0)
            return false;
        compared += (size_t) wanted;
    }
    // The file grew while it was read: it no longer holds the bytes.
    return in.isExhausted();
}

Outcome Write (const juce::File& target, const void* data, size_t numBytes, mode_t newFileMode)
{
    if (Holds (target, data, numBytes))
        return Outcome::unchanged;

    TemporarySibling temp (target, newFileMode);
    return temp.IsOpen() && temp.Write (data, numBytes) && temp.Commit() ? Outcome::written : Outcome::failed;
}
} // namespace WholeFile
