#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>
#include <vector>

/** While it lives, the process acts as a user who is not root ("nobody") when it runs as root, so that permission
    bits hold for it as they hold for any user: a file or folder whose permissions are taken away really cannot be
    read or searched (root reads everything). Every thread of the process changes with it (the C library changes them all at once), the threads the
    product starts meanwhile included. Run as any other user, it changes nothing: the bits hold already. */
class OtherUser
{
public:
    OtherUser();
    ~OtherUser();

    /** Hands the home, its whole tree, to the user the process acts as in an OtherUser, as a user's home is his own;
        true when done (or nothing needs doing). Call it before one is made, and again after making files that user
        must own. */
    static bool GiveHome (const juce::File& home);

    /** False when the change failed (the test then cannot show what it means to). */
    bool IsActing() const { return acting; }
    /** True when the process runs as root, so a file can be given to a user other than the one acting. */
    static bool RunsAsRoot();

private:
    bool acting = false;
    bool changed = false;
    std::vector<gid_t> groups;

    JUCE_DECLARE_NON_COPYABLE (OtherUser)
};
