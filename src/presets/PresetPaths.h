#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

/** File-system helpers of the preset database. Any thread. */
namespace PresetPaths
{
/** `name` made exactly one legal path component: JUCE's legal file name, with "", "." and ".." (which would name
    the base folder or its parent) turned into underscores. */
juce::String LegalPathComponent (const juce::String& name);

/** The last modification time in whole milliseconds since 1970; 0 for an empty path or one that cannot be queried. */
juce::int64 ModificationTimeMs (const juce::String& path);

/** True when the path names a regular file (not a folder, pipe or device), so reading it cannot block. */
bool IsRegularFile (const juce::String& path);

/** The entries of `folder` that are folders (`folders` true) or files, named to match `pattern` (a wildcard, case
    ignored), without hidden ones (a name starting with "."), in no set order, as `juce::File::findChildFiles` lists
    them. An entry whose name is not well-formed UTF-8 (a folder unpacked from another system's archive) is left out
    by JUCE's listing, with a log line showing its bytes escaped: no path can hold such a name. Links are followed. */
juce::Array<juce::File> ListChildren (const juce::File& folder, bool folders, const char* pattern = "*");

/** True when the path is not empty and something that is no folder exists there. */
bool ExistsAsFile (const juce::String& path);

/** True unless the path is known to hold no file: it is empty, names a folder, or a folder on its way was searched
    and the name was not there (or a part of the way is no folder). A path that cannot be looked at (a folder on the
    way this process may not search) may hold one: what cannot be read is not gone. */
bool MayExistAsFile (const juce::String& path);

/** True when nothing is at the path as far as can be told: it is empty, or a folder on its way was searched and
    the name was not there (or a part of the way is no folder). False for anything there, and for a path that
    cannot be looked at. */
bool IsKnownAbsent (const juce::String& path);

/** Path with a trailing "/". */
juce::String WithTrailingSlash (const juce::String& path);

/** `ExistsAsFile` and `juce::File::isDirectory` for many paths in one pass over a database: a folder asked about
    more than a few times is read once, and its entries answer for the rest of the pass, so that a pass over
    thousands of presets makes a few folder reads, not several calls to stat for each. Answers as the plain checks
    would at the time each folder was read. One thread; made for one pass and dropped after it. */
class FolderListings
{
public:
    FolderListings();
    ~FolderListings();

    bool ExistsAsFile (const juce::String& path);
    /** PresetPaths::MayExistAsFile, answered from the folder's listing where there is one. */
    bool MayExistAsFile (const juce::String& path);
    bool IsDirectory (const juce::String& path);

    /** Splits a path that JUCE's File keeps exactly as written (absolute, no "//", no "./", no trailing "/", not
        ending in "/." or "/..") into its folder and name; false for any other path. */
    static bool SplitPlainPath (const juce::String& path, std::string_view& folder, std::string_view& name);

    /** A text derived from a folder (or another key) alone, made by `make` the first time it is asked for that key
        and `kind`. */
    template <typename Make>
    const juce::String& Derived (int kind, std::string_view folder, Make&& make)
    {
        auto key = std::to_string (kind) + ':';
        key.append (folder);
        const auto [place, added] = derived.try_emplace (std::move (key));
        if (added)
            place->second = make();
        return place->second;
    }

private:
    struct Listing;
    /** The folder's listing once it has been asked about often enough; null while it is asked about directly. */
    Listing* ListingOf (const std::string& folder);

    std::unordered_map<std::string, std::unique_ptr<Listing>> folders;
    std::unordered_map<std::string, bool> directories;
    std::unordered_map<std::string, juce::String> derived;
};
} // namespace PresetPaths
