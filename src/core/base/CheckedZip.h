#pragma once

#include "core/base/FileLayer.h"

#include <juce_core/juce_core.h>

/** Reading archives that come from outside (dropped packs, downloads) without letting an entry name choose where
    bytes land: every entry is checked before anything is written. Any thread. */
namespace CheckedZip
{
/** Caps on what one archive may unpack. */
struct Limits
{
    int maxEntries = 20000;
    juce::int64 maxTotalBytes = juce::int64 (2) << 30;
};

/** True when the archive's entry count and the sum of its declared uncompressed sizes are within `limits`. The
    declared sizes may lie: the bytes actually unpacked are counted again while they are written (WriteEntry). */
bool WithinLimits (const juce::ZipFile& zip, const Limits& limits = {});

/** Whether the entry's name, as JUCE stored it, is well-formed UTF-8. JUCE copies the archive's bytes unchecked,
    and its string walkers step past the end of a name cut inside a character: no other call may look at the name
    of an entry that fails this. */
bool HasValidName (const juce::ZipFile::ZipEntry& entry);

/** The entry's name for a log line: quoted (OutsideText::QuoteForLog), or its index for a name that is not UTF-8. */
juce::String NameForLog (const juce::ZipFile& zip, int index);

/** The entry's name split into path parts ("/" separates; with `backslashSeparates` a backslash too). Empty when the
    entry must be skipped: a symbolic link, an absolute name ("/x", "\\x", "C:x"), a "." or ".." part, an empty name
    or a name with a control character. Empty parts ("a//b", a trailing "/") are dropped. A name that is not
    UTF-8 (HasValidName) is skipped too. */
juce::StringArray SafeParts (const juce::ZipFile::ZipEntry& entry, bool backslashSeparates = false);

/** `root` followed by `parts`, or an invalid File when the result would not lie strictly inside `root`. */
juce::File ChildOf (const juce::File& root, const juce::StringArray& parts);

/** Writes entry `index` to `destination`, which must lie strictly inside `root`: folders are created, and the bytes
    go through the file layer (FileLayer::WriteStreamed): a file there that cannot be read is never replaced, one
    whose last read found it damaged is moved aside, and the rest is replaced whole. A folder entry (name ending in
    "/") only creates its folder. The bytes are counted as they are unpacked: an entry that unpacks to more than its
    header declares, or to more than `budget` bytes (when given; what it unpacked is taken off it), fails as soon as
    it does. False (and nothing left behind) when the destination is outside `root`, the entry is a symbolic link or
    cannot be read, unpacks to another size than declared, or the bytes cannot be written whole; `outcome`, when
    given, receives how the write ended and why. */
bool WriteEntry (juce::ZipFile& zip, int index, const juce::File& destination, const juce::File& root,
                 juce::int64* budget = nullptr, FileLayer::WriteResult* outcome = nullptr);

/** Every entry below `root` at its own checked relative path, in archive order. Skipped entries (see SafeParts) are
    named in `skipped` (as NameForLog gives them); the first entry that cannot be written ends the extraction with
    false. False too when the archive is over `limits`, before anything is written, or once the bytes actually
    unpacked pass `limits.maxTotalBytes`. */
bool ExtractAll (juce::ZipFile& zip, const juce::File& root, bool backslashSeparates, juce::StringArray& skipped,
                 const Limits& limits = {});
} // namespace CheckedZip
