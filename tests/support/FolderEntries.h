#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>

/** What a test puts under a name in a folder that the product sweeps or lists: a regular file, a FIFO or a link. */
enum class EntryKind
{
    file,
    fifo,
    link
};

/** Makes `path` as `kind`: a regular file holding `text`, a FIFO, or a link to `linkTarget`. Returns false when the
    entry could not be made. */
inline bool MakeFolderEntry (const juce::File& path, EntryKind kind, const juce::File& linkTarget,
                             const juce::String& text)
{
    switch (kind)
    {
        case EntryKind::file: return path.replaceWithText (text);
        case EntryKind::fifo: return mkfifo (path.getFullPathName().toRawUTF8(), 0600) == 0;
        case EntryKind::link: return linkTarget.createSymbolicLink (path, true);
    }
    return false;
}
