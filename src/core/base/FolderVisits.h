#pragma once

#include <juce_core/juce_core.h>

#include <set>
#include <sys/types.h>
#include <utility>

/** The folders one walk over the disk has entered, each known by its device and inode. Links can lead to a folder
    under several paths (a link to "." or "..", two folders linking to each other): each folder is entered once, so
    a walk that follows links ends, and finds every file once. What a walk leaves out is logged, one line each, as
    JUCE's font scan logs it:
    - "Skipping folder <path>: it was read already, under another path."
    - "Skipping link <path>: it leads nowhere."
    - "Skipping <path>: it is not a folder." (where a folder was expected)
    - "Skipping folder <path>: it cannot be read (<reason>)."
    A path where nothing is at all is passed over quietly: most folders a walk may look for need not exist.
    One thread; made for one walk and dropped after it. */
class FolderVisits
{
public:
    FolderVisits() = default;

    /** True the first time this walk enters the folder at `folder` (links followed). False, after its log line,
        for a folder entered before, a link that leads nowhere, something that is not a folder and a folder that
        cannot be read; false without a line when nothing is there. */
    bool Enter (const juce::File& folder);

    /** Enter for the folder open as `folderFd`, named `path` in the log line. */
    bool EnterOpen (int folderFd, const juce::String& path);

    /** The folders directly inside `folder` that this walk enters for the first time (each is entered), without
        hidden ones (a name starting with "."): those by their own names first, then those that links lead to, each
        group in the file system's order, so that a folder reached both ways is listed under its own name. A link
        among the entries that leads nowhere or to something that is not a folder is left out with its line, a
        plain file quietly. A name that is not UTF-8 is left out by JUCE's listing, with its line. */
    juce::Array<juce::File> EnterSubFolders (const juce::File& folder);

    /** The log line for a folder at `path` that could not be opened with `error` (an errno value); none when
        nothing is there. */
    static void LogUnopened (const juce::String& path, int error);

private:
    std::set<std::pair<dev_t, ino_t>> entered;

    JUCE_DECLARE_NON_COPYABLE (FolderVisits)
};
