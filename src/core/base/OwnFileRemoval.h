#pragma once

#include <juce_core/juce_core.h>

/** Removal of files the product itself wrote (leftovers of killed saves, old logs): a name is taken only in the exact
    form its writer gives it, only as a regular file, looked at and removed without following a link, with a log
    line for each. A look-alike name, a pipe, a device, a folder or a link is some user's or program's and stays.
    Any thread. */
namespace OwnFileRemoval
{
/** True for the exact name JUCE's TemporaryFile gives the temporary sibling of `target` ("name.ext" gives
    "name_temp<hex>.ext", with a "." before it when `hidden`; the hex digits lower-case, as String::toHexString writes
    a random int, perhaps with digits that a taken name adds). "name_template.ext" or "name_temp backup.ext" are not. */
bool IsJuceTemporaryName (const juce::String& name, const juce::File& target, bool hidden);

/** Unlinks `file` when it is a regular file (read with lstat) last modified more than `olderThanMs` ago (-1: of any
    age), and logs `reason` + ": " + its escaped path. unlink removes a name, never what a link leads to, so a link
    that took the file's place in between goes at worst, never its target. True when the file went. */
bool RemoveRegularFile (const juce::File& file, const juce::String& reason, juce::int64 olderThanMs = -1);

/** Removes the JUCE temporary siblings of `target` (as IsJuceTemporaryName) older than `staleAfterMs` that are
    regular files among the entries of `target`'s folder, each logged as the leftover of an interrupted save; a
    young one may be a save of another process under way. Nothing is done in a folder a link stands in for. Returns
    how many went. */
int ClearStaleJuceTemporaries (const juce::File& target, bool hidden, juce::int64 staleAfterMs);
} // namespace OwnFileRemoval
