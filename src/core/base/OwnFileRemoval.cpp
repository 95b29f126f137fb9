/*
 * Deletion passes through two gates: the name must match what a temporary file of the target would
 * be called, and lstat must show a regular file of sufficient age. ClearStaleJuceTemporaries lists
 * candidates with a wildcard and puts each through both. RemoveRegularFile can also be used alone,
 * and then the caller answers for the name.
 */
#include "core/base/OwnFileRemoval.h"

#include "core/base/OutsideText.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** The hex digits of a random int (eight), and a few that getNonexistentChildFile adds when that name is taken. */
constexpr int MAX_TEMPORARY_DIGITS = 12;
} // namespace

bool OwnFileRemoval::IsJuceTemporaryName (const juce::String& name, const juce::File& target, bool hidden)
{
    const auto stem = juce::String (hidden ? "." : "") + target.getFileNameWithoutExtension() + "_temp";
    const auto extension = target.getFileExtension();
    // Requiring a longer name guarantees at least one digit and keeps stem and extension from
    // overlapping. For "song.xml", "song_temp1a2b.xml" leaves "1a2b" to be checked.
    if (name.length() <= stem.length() + extension.length() || ! name.startsWith (stem) || ! name.endsWith (extension))
        return false;
    const auto digits = name.substring (stem.length(), name.length() - extension.length());
    return digits.length() <= MAX_TEMPORARY_DIGITS && digits.containsOnly ("0123456789abcdef");
}

bool OwnFileRemoval::RemoveRegularFile (const juce::File& file, const juce::String& reason, juce::int64 olderThanMs)
{
    const auto path = file.getFullPathName();
    struct stat info {};
    if (::lstat (path.toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return false;
    if (olderThanMs >= 0)
    {
        const auto modifiedMs = (juce::int64) info.st_mtim.tv_sec * 1000 + (juce::int64) info.st_mtim.tv_nsec / 1000000;
        // A file exactly `olderThanMs` old stays, and so does one whose time lies in the future,
        // since its age is negative.
        if (juce::Time::currentTimeMillis() - modifiedMs <= olderThanMs)
            return false;
    }
    if (::unlink (path.toRawUTF8()) != 0)
        return false;
    juce::Logger::writeToLog (reason + ": " + OutsideText::NameForLog (file));
    return true;
}

int OwnFileRemoval::ClearStaleJuceTemporaries (const juce::File& target, bool hidden, juce::int64 staleAfterMs)
{
    const auto folder = target.getParentDirectory();
    struct stat folderInfo {};
    if (::lstat (folder.getFullPathName().toRawUTF8(), &folderInfo) != 0 || ! S_ISDIR (folderInfo.st_mode))
        return 0;
    int removed = 0;
    // JUCE's listing leaves out (with its log line) names that are not UTF-8; no save of ours makes one.
    const auto pattern = juce::String (hidden ? "." : "") + target.getFileNameWithoutExtension() + "_temp*"
                         + target.getFileExtension();
    // The wildcard only narrows the listing: it also lets "song_template.xml" through, which the
    // exact test rejects because "late" is not all hex digits.
    for (const auto& entry : folder.findChildFiles (juce::File::findFiles, false, pattern))
        if (IsJuceTemporaryName (entry.getFileName(), target, hidden)
            && RemoveRegularFile (entry, "Removed the leftover of an interrupted save", staleAfterMs))
            ++removed;
    return removed;
}
