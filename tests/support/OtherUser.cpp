/*
 * Switches a root process to an unprivileged effective user and group, and back. The real user
 * stays root, which lets the destructor return; it takes the user back first, because only root
 * may set the groups.
 */
#include "OtherUser.h"

#include <ftw.h>
#include <grp.h>
#include <unistd.h>

namespace
{
/** The user and group "nobody" has on Debian. */
constexpr uid_t NOBODY_UID = 65534;
constexpr gid_t NOBODY_GID = 65534;

int HandOver (const char* path, const struct stat*, int, struct FTW*)
{
    // A symbolic link is handed over itself, not its target. A result other than 0 ends the walk
    // and makes GiveHome false.
    return ::lchown (path, NOBODY_UID, NOBODY_GID) == 0 ? 0 : 1;
}
} // namespace

bool OtherUser::RunsAsRoot()
{
    // The real user, which is still 0 while an OtherUser acts.
    return ::getuid() == 0;
}

bool OtherUser::GiveHome (const juce::File& home)
{
    return ::geteuid() != 0 || ::nftw (home.getFullPathName().toRawUTF8(), HandOver, 32, FTW_PHYS) == 0;
}

OtherUser::OtherUser()
{
    if (::geteuid() != 0)
    {
        acting = true;
        return;
    }
    groups.resize ((size_t) juce::jmax (0, ::getgroups (0, nullptr)));
    if (::getgroups ((int) groups.size(), groups.data()) < 0)
        groups.clear();
    // The groups first: once the user has changed, they can no longer be changed.
    if (::setgroups (0, nullptr) != 0 || ::setegid (NOBODY_GID) != 0 || ::seteuid (NOBODY_UID) != 0)
    {
        ::seteuid (0);
        ::setegid (0);
        ::setgroups (groups.size(), groups.data());
        return;
    }
    changed = acting = true;
}

OtherUser::~OtherUser()
{
    if (! changed)
        return;
    ::seteuid (0);
    ::setegid (0);
    ::setgroups (groups.size(), groups.data());
}
