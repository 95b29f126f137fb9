/*
 * Answers whether preset files and folders exist, keeping "certainly there" apart from "cannot be
 * ruled out". The free functions ask the file system each time. FolderListings is meant for many
 * questions about the same folders: it asks about single paths at first, then reads a folder once
 * and answers from memory. Those answers are not refreshed, so an object reflects the disk as it
 * was when it looked.
 */
#include "presets/PresetPaths.h"

#include "core/base/OutsideText.h"

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unordered_set>

namespace PresetPaths
{
juce::String LegalPathComponent (const juce::String& name)
{
    return OutsideText::LegalPathComponent (name);
}

juce::int64 ModificationTimeMs (const juce::String& path)
{
    struct stat info;
    if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0)
        return 0;
    // Seconds are widened before multiplying, so the product is computed in 64 bits. 12 s and
    // 345678901 ns give 12345. A path that cannot be read gives 0.
    return (juce::int64) info.st_mtim.tv_sec * 1000 + (juce::int64) info.st_mtim.tv_nsec / 1000000;
}

bool IsRegularFile (const juce::String& path)
{
    struct stat info;
    // stat follows links, so a link to a regular file counts, while devices and pipes do not.
    return path.isNotEmpty() && ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

juce::Array<juce::File> ListChildren (const juce::File& folder, bool folders, const char* pattern)
{
    // JUCE's listing leaves out, with its log line, every name that is not well-formed UTF-8.
    const int kind = (folders ? juce::File::findDirectories : juce::File::findFiles) | juce::File::ignoreHiddenFiles;
    // The false keeps the search to the folder itself, without its subfolders.
    return folder.findChildFiles (kind, false, pattern);
}

bool ExistsAsFile (const juce::String& path)
{
    return path.isNotEmpty() && juce::File (path).existsAsFile();
}

namespace
{
/** The stat error of a path whose every folder on the way was searched and that holds no such name. */
bool MeansAbsent (int error)
{
    // ENOTDIR means that a part on the way is not a folder. Other errors, such as EACCES, leave
    // open whether the name exists.
    return error == ENOENT || error == ENOTDIR;
}
} // namespace

bool MayExistAsFile (const juce::String& path)
{
    struct stat info;
    if (path.isEmpty())
        return false;
    if (::stat (path.toRawUTF8(), &info) == 0)
        return ! S_ISDIR (info.st_mode);
    // A file that cannot be checked, for example for lack of permission, counts as possibly there.
    return ! MeansAbsent (errno);
}

bool IsKnownAbsent (const juce::String& path)
{
    struct stat info;
    // Not the exact opposite of MayExistAsFile: for an existing folder both return false.
    return path.isEmpty() || (::stat (path.toRawUTF8(), &info) != 0 && MeansAbsent (errno));
}

juce::String WithTrailingSlash (const juce::String& path)
{
    // An empty path becomes "/".
    return path.endsWithChar ('/') ? path : path + "/";
}

//==============================================================================
namespace
{
/** A folder is read after this many questions about it: fewer are cheaper asked one by one. */
constexpr int QUESTIONS_BEFORE_LISTING = 8;
/** A folder with more entries than this is not kept in memory; its paths are asked about one by one. */
constexpr size_t MAX_LISTED_ENTRIES = 1 << 20;
} // namespace

// What is known about one folder. It starts as asking and moves once to one of the other states,
// which are final. The sets are meaningful only when it is listed.
struct FolderListings::Listing
{
    enum class State { asking, listed, missing, unlistable };
    State state = State::asking;
    int questions = 0;
    /** The entries that are no folders (as stat, following links, tells them). */
    std::unordered_set<std::string> files;
    /** The entries whose kind cannot be told (a link into a folder this process may not search). */
    std::unordered_set<std::string> unknown;
};

FolderListings::FolderListings() = default;
FolderListings::~FolderListings() = default;

FolderListings::Listing* FolderListings::ListingOf (const std::string& folder)
{
    auto& slot = folders[folder];
    if (slot == nullptr)
        slot = std::make_unique<Listing>();
    auto& listing = *slot;
    // Questions 1 to 8 only count and return null; the ninth reads the folder. Once the state has
    // changed, the folder is not read again.
    if (listing.state == Listing::State::asking && ++listing.questions > QUESTIONS_BEFORE_LISTING)
    {
        // Set before opening, so a folder that exists but cannot be opened keeps this state and
        // its paths are asked about one by one.
        listing.state = Listing::State::unlistable;
        if (auto* dir = ::opendir (folder.c_str()))
        {
            listing.state = Listing::State::listed;
            while (const auto* entry = ::readdir (dir))
            {
                const std::string name (entry->d_name);
                if (name == "." || name == "..")
                    continue;
                bool file = entry->d_type != DT_DIR;
                // The directory entry usually tells the kind without a further call. Links and
                // unknown kinds need fstatat, which follows the link here.
                if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
                {
                    struct stat info;
                    const bool known = ::fstatat (::dirfd (dir), entry->d_name, &info, 0) == 0;
                    file = known && ! S_ISDIR (info.st_mode);
                    // A link whose target is absent goes into neither set and so counts as
                    // missing. One that fails for another reason is remembered as unknown.
                    if (! known && ! MeansAbsent (errno))
                        listing.unknown.insert (name);
                }
                if (file)
                    listing.files.insert (name);
                if (listing.files.size() + listing.unknown.size() > MAX_LISTED_ENTRIES)
                {
                    // A partly read folder must not be kept, because names not yet read would look
                    // absent.
                    listing.files.clear();
                    listing.unknown.clear();
                    listing.state = Listing::State::unlistable;
                    break;
                }
            }
            ::closedir (dir);
        }
        else if (errno == ENOENT || errno == ENOTDIR)
        {
            // Nothing exists below a folder that does not exist.
            listing.state = Listing::State::missing;
        }
    }
    // Null tells the caller to ask the file system itself; a missing folder does return its
    // listing, since that already answers the question.
    return listing.state == Listing::State::asking || listing.state == Listing::State::unlistable ? nullptr
                                                                                                  : &listing;
}

bool FolderListings::SplitPlainPath (const juce::String& path, std::string_view& folder, std::string_view& name)
{
    // Both results are views into the path's own text, so they are valid only while that string
    // lives unchanged.
    const std::string_view text (path.toRawUTF8());
    // Only plain absolute paths can be matched by name against a listing. Relative ones and those
    // with a trailing slash, "//" or "./" (which also catches "../") are refused, and the callers
    // then use the free functions.
    if (text.size() < 2 || text.front() != '/' || text.back() == '/' || text.find ("//") != std::string_view::npos
        || text.find ("./") != std::string_view::npos)
        return false;
    const auto slash = text.rfind ('/');
    name = text.substr (slash + 1);
    if (name == "." || name == "..")
        return false;
    // "/a/b" splits into "/a" and "b"; "/b" keeps "/" as its folder instead of an empty one.
    folder = slash == 0 ? text.substr (0, 1) : text.substr (0, slash);
    return true;
}

bool FolderListings::ExistsAsFile (const juce::String& path)
{
    std::string_view folder, name;
    if (! SplitPlainPath (path, folder, name))
        return PresetPaths::ExistsAsFile (path);
    const auto* listing = ListingOf (std::string (folder));
    if (listing == nullptr)
    {
        struct stat info;
        return ::stat (path.toRawUTF8(), &info) == 0 && ! S_ISDIR (info.st_mode);
    }
    // Entries of unknown kind do not count here; a missing folder gives false.
    return listing->state == Listing::State::listed && listing->files.count (std::string (name)) != 0;
}

bool FolderListings::MayExistAsFile (const juce::String& path)
{
    std::string_view folder, name;
    if (! SplitPlainPath (path, folder, name))
        return PresetPaths::MayExistAsFile (path);
    const auto* listing = ListingOf (std::string (folder));
    if (listing == nullptr)
        return PresetPaths::MayExistAsFile (path);
    const std::string entry (name);
    // Differs from ExistsAsFile in that entries of unknown kind count as possibly there.
    return listing->state == Listing::State::listed
           && (listing->files.count (entry) != 0 || listing->unknown.count (entry) != 0);
}

bool FolderListings::IsDirectory (const juce::String& path)
{
    // The disk is asked only when the path is new to the map; the first answer, yes or no, is then
    // kept for the object's lifetime.
    const auto [place, added] = directories.try_emplace (path.toStdString(), false);
    if (added)
        place->second = juce::File (path).isDirectory();
    return place->second;
}
} // namespace PresetPaths
