#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

/** Writing a file whole: the bytes go to a temporary sibling that is then renamed over the target, so a reader sees
    the old content or the new one, never a part. A target that already holds exactly the bytes is left alone: no
    temporary file, no flush to the disk, no rename, and its modification time stays. Any thread; callers that share
    a file serialise their writes themselves. */
namespace WholeFile
{
enum class Outcome
{
    written,   ///< the target now holds the bytes, replaced whole
    unchanged, ///< the target held the bytes already; nothing was touched
    failed     ///< nothing was replaced; the old file, if any, stays
};

/** True when `file` is a regular file holding exactly `numBytes` bytes equal to those at `data`. Reads the file only
    when its size matches. */
bool Holds (const juce::File& file, const void* data, size_t numBytes);

/** Replaces `target` by the bytes through a temporary sibling (TemporarySibling), unless it holds them already. The
    sibling is hidden and its name does not end in the target's extension (".name.<random>.part"), so that a write
    cut short leaves nothing a reader of that kind of file would pick up, and TemporarySibling::ClearLeftovers
    removes it later. The new file keeps the old one's mode; a new target gets `newFileMode` (under the umask).
    `Outcome::failed` when the sibling cannot be written or renamed (the sibling is removed). The target's folder
    must exist. */
Outcome Write (const juce::File& target, const void* data, size_t numBytes, mode_t newFileMode = 0644);

/** The bytes of `bytes`, as Write. */
inline Outcome Write (const juce::File& target, const juce::MemoryBlock& bytes)
{
    return Write (target, bytes.getData(), bytes.getSize());
}
} // namespace WholeFile
