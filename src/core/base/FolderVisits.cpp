#include "core/base/FolderVisits.h"

#include "core/base/OutsideText.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool IsLink (const juce::String& path)
{
    struct stat info;
    return ::lstat (path.toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}
} // namespace

bool FolderVisits::Enter (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
    {
        LogUnopened (path, errno);
        return false;
    }
    const bool first = EnterOpen (fd, path);
    ::close (fd);
    return first;
}

bool FolderVisits::EnterOpen (int folderFd, const juce::String& path)
{
    struct stat info;
    if (::fstat (folderFd, &info) != 0)
    {
        LogUnopened (path, errno);
        return false;
    }
    const FolderId id { info.st_dev, info.st_ino };
    const auto claim = claimed.find (id);
    if ((claim != claimed.end() && claim->second != path) || ! entered.insert (id).second)
    {
        juce::Logger::writeToLog ("Skipping folder " + OutsideText::NameForLog (path)
                                  + ": it was read already, under another path.");
        return false;
    }
    return true;
}

void FolderVisits::Claim (const juce::File& folder, int levelsBelow)
{
    struct stat info;
    if (::stat (folder.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode))
        return;
    claimed.insert ({ { info.st_dev, info.st_ino }, folder.getFullPathName() });
    AddFoldersAbove (folder, aboveClaims);
    ClaimBelow (folder, levelsBelow);
}

void FolderVisits::AddFoldersAbove (const juce::File& folder, std::set<FolderId>& into)
{
    char* real = ::realpath (folder.getFullPathName().toRawUTF8(), nullptr);
    if (real == nullptr)
        return;
    std::string path (real);
    ::free (real);
    while (path.size() > 1)
    {
        const auto slash = path.rfind ('/');
        path.resize (slash == 0 ? 1 : slash);
        struct stat info;
        if (::stat (path.c_str(), &info) == 0)
            into.insert ({ info.st_dev, info.st_ino });
    }
}

void FolderVisits::ClaimBelow (const juce::File& folder, int levelsBelow)
{
    if (levelsBelow <= 0)
        return;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories
                                                                                    | juce::File::ignoreHiddenFiles))
    {
        const auto child = entry.getFile();
        struct stat info;
        // Only a folder by its own name: what a link leads to belongs to wherever it stands.
        if (::lstat (child.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode))
            continue;
        if (claimed.insert ({ { info.st_dev, info.st_ino }, child.getFullPathName() }).second)
            ClaimBelow (child, levelsBelow - 1);
    }
}

juce::Array<juce::File> FolderVisits::EnterSubFolders (const juce::File& folder)
{
    // Folders by their own names are entered first, then those that links lead to: a folder that both reach is
    // listed under its own name, whatever order the file system gives.
    juce::Array<juce::File> folders, linked;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories
                                                                                    | juce::File::ignoreHiddenFiles))
    {
        const auto child = entry.getFile();
        const auto path = child.getFullPathName();
        const bool isLink = IsLink (path);
        if (entry.isDirectory())
        {
            if (isLink)
                linked.add (child);
            else if (Enter (child))
                folders.add (child);
            continue;
        }
        // A plain file is no folder and was never meant as one; a link among folders may have been.
        if (! isLink)
            continue;
        struct stat target;
        if (::stat (path.toRawUTF8(), &target) != 0)
            juce::Logger::writeToLog ("Skipping link " + OutsideText::NameForLog (path) + ": it leads nowhere.");
        else
            juce::Logger::writeToLog ("Skipping " + OutsideText::NameForLog (path) + ": it is not a folder.");
    }
    if (linked.isEmpty())
        return folders;
    // A link back up (".." or any folder that holds this one or a claimed tree) would list this folder again inside
    // itself. One to a folder this walk has entered or claimed is left to Enter, whose line says it was read
    // already; the others are left out here.
    auto above = aboveClaims;
    AddFoldersAbove (folder, above);
    for (const auto& child : linked)
    {
        const auto path = child.getFullPathName();
        struct stat target;
        const bool found = ::stat (path.toRawUTF8(), &target) == 0;
        const FolderId id { found ? target.st_dev : 0, found ? target.st_ino : 0 };
        if (found && entered.count (id) == 0 && claimed.count (id) == 0 && above.count (id) != 0)
        {
            juce::Logger::writeToLog ("Skipping folder " + OutsideText::NameForLog (path)
                                      + ": it leads back to a folder above it.");
            continue;
        }
        if (Enter (child))
            folders.add (child);
    }
    return folders;
}

void FolderVisits::LogUnopened (const juce::String& path, int error)
{
    if ((error == ENOENT || error == ELOOP) && IsLink (path))
        juce::Logger::writeToLog ("Skipping link " + OutsideText::NameForLog (path) + ": it leads nowhere.");
    else if (error == ENOTDIR)
        juce::Logger::writeToLog ("Skipping " + OutsideText::NameForLog (path) + ": it is not a folder.");
    else if (error != ENOENT)
        juce::Logger::writeToLog ("Skipping folder " + OutsideText::NameForLog (path) + ": it cannot be read ("
                                  + juce::String (std::strerror (error))
                                  + ").");
}
