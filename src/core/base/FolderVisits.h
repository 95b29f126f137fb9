#pragma once

#include <juce_core/juce_core.h>

#include <map>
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
    - "Skipping folder <path>: it leads back to a folder above it." (a link to a folder that holds the one it is in,
      or a folder a claimed tree lies in, which a walk would otherwise go round and round in)
    A path where nothing is at all is passed over quietly: most folders a walk may look for need not exist.
    One thread; made for one walk and dropped after it. */
class FolderVisits
{
public:
    FolderVisits() = default;

    /** True the first time this walk enters the folder at `folder` (links followed). False, after its log line,
        for a folder entered before, a folder claimed under another path (see Claim), a link that leads nowhere,
        something that is not a folder and a folder that cannot be read; false without a line when nothing is
        there. */
    bool Enter (const juce::File& folder);

    /** Claims `folder` (links followed) and the folders below it by their own names, `levelsBelow` levels down
        (links among them are not followed), for the paths they have there, before the walk follows any link: a
        claimed folder is then entered only under its own path, and a link from elsewhere that leads to it is left
        out as read already. Two trees walked one after the other (factory and user presets) so each keep their
        own folders, whatever links the first one holds into the second. Claims nothing where nothing is, and the
        first claim of a folder holds. Logs nothing: the walk says what it leaves out. */
    void Claim (const juce::File& folder, int levelsBelow);

    /** Enter for the folder open as `folderFd`, named `path` in the log line. */
    bool EnterOpen (int folderFd, const juce::String& path);

    /** The folders directly inside `folder` that this walk enters for the first time (each is entered), without
        hidden ones (a name starting with "."): those by their own names first, then those that links lead to, each
        group in the file system's order, so that a folder reached both ways is listed under its own name. A link
        among the entries that leads nowhere, to something that is not a folder, or back to a folder above (one that
        holds `folder`, or a claimed tree) is left out with its line, a plain file quietly. A name that is not UTF-8
        is left out by JUCE's listing, with its line. */
    juce::Array<juce::File> EnterSubFolders (const juce::File& folder);

    /** The log line for a folder at `path` that could not be opened with `error` (an errno value); none when
        nothing is there. */
    static void LogUnopened (const juce::String& path, int error);

private:
    using FolderId = std::pair<dev_t, ino_t>;

    void ClaimBelow (const juce::File& folder, int levelsBelow);
    /** Adds the folders that hold `folder` (the real one, every link resolved), up to the root, to `into`. */
    static void AddFoldersAbove (const juce::File& folder, std::set<FolderId>& into);

    std::set<FolderId> entered;
    /** The folders that hold a claimed tree: a walk that entered one would list the trees inside it again. */
    std::set<FolderId> aboveClaims;
    /** Each claimed folder's own path. */
    std::map<FolderId, juce::String> claimed;

    JUCE_DECLARE_NON_COPYABLE (FolderVisits)
};
