#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

/** While it lives, `folder` is a small file system of its own (a tmpfs, mounted when the process runs as root) that
    holds what was in it before and then is filled to the last byte, so every write there meets a full disk (ENOSPC)
    as on a full home. Check IsFull: without root it cannot be made. */
class FullDisk
{
public:
    explicit FullDisk (const juce::File& place, int sizeKiB = 256) : folder (place)
    {
        if (::geteuid() != 0)
            return;
        const auto saved = folder.getSiblingFile (folder.getFileName() + ".before-full-disk");
        if (! folder.isDirectory() || ! folder.moveFileTo (saved) || ! folder.createDirectory())
            return;
        const auto options = "size=" + juce::String (sizeKiB) + "k,mode=0777";
        mounted = ::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, options.toRawUTF8()) == 0;
        if (! mounted)
            return;
        backup = saved;
        if (! Copy (saved, folder))
            return;
        // Filled in steps down to single bytes, so not a byte is left.
        const int fd = ::open (folder.getChildFile (FILLER).getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT, 0600);
        char block[4096] = {};
        for (size_t size = sizeof (block); size > 0 && fd >= 0; size /= 2)
            while (::write (fd, block, size) == (ssize_t) size)
                ;
        full = fd >= 0;
        if (fd >= 0)
            ::close (fd);
    }

    ~FullDisk()
    {
        if (mounted)
        {
            // What the test left there (the product's files) goes back to the real disk.
            folder.getChildFile (FILLER).deleteFile();
            backup.deleteRecursively();
            backup.createDirectory();
            Copy (folder, backup);
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
            folder.deleteRecursively();
            backup.moveFileTo (folder);
        }
    }

    bool IsFull() const { return full; }

    /** Frees the disk: the next write finds room. */
    void MakeRoom() { folder.getChildFile (FILLER).deleteFile(); }

private:
    static constexpr const char* FILLER = "zz-filler";

    static bool Copy (const juce::File& from, const juce::File& to)
    {
        bool ok = true;
        for (const auto& entry : from.findChildFiles (juce::File::findFilesAndDirectories,
                                                      false, "*", juce::File::FollowSymlinks::no))
            ok = (entry.isDirectory() ? entry.copyDirectoryTo (to.getChildFile (entry.getFileName()))
                                      : entry.copyFileTo (to.getChildFile (entry.getFileName())))
                 && ok;
        return ok;
    }

    juce::File folder, backup;
    bool mounted = false, full = false;

    JUCE_DECLARE_NON_COPYABLE (FullDisk)
};
