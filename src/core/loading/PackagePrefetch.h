#pragma once

#include "core/loading/ModulePackage.h"

#include <juce_core/juce_core.h>

#include <sys/stat.h>

#include <memory>
#include <thread>

/** Reads and checks a module package on a thread of its own, so that an instance's start can build the instance
    meanwhile and load the package read. The package last read and checked here is kept for the process, and another
    instance's start that asks for the same version of the same file, signed by the same key, takes that package
    instead of reading it again, whether the instance that read it still lives or not (a host that replaces an
    instance creates the new one before it deletes the old; one that closes a session and opens another deletes it
    first). Start and Take are called on one thread. */
class PackagePrefetch
{
public:
    PackagePrefetch() = default;
    ~PackagePrefetch();

    /** Starts reading `file`, signed by `trustedKeyHex`; nothing when the file does not exist. */
    void Start (const juce::File& file, const juce::String& trustedKeyHex);

    /** The package read from `file`, when that file was read and checked and has not changed since. Null otherwise:
        the caller reads the file itself, and a bad file then logs its lines in their place (the read here logs
        nothing). Waits for the read; the package is handed out once, and is not to be changed (other instances may
        share it). */
    std::shared_ptr<ModulePackage> Take (const juce::File& file);

private:
    /** What tells one version of a file from another: a file replaced by a rename, or rewritten, differs. */
    struct Identity
    {
        bool exists = false;
        struct stat status {};
        bool operator== (const Identity& other) const;
    };
    static Identity IdentityOf (const juce::File& file);

    /** The package a prefetch of this process last took, when it was read from the same version of `file` signed by
        `key`; null otherwise. */
    static std::shared_ptr<ModulePackage> FindShared (const juce::File& file, const Identity& identity,
                                                      const juce::String& key);
    static void Share (const std::shared_ptr<ModulePackage>& package, const Identity& identity,
                       const juce::String& key);
    struct Shared;
    static Shared& TheShared();

    void Join();

    std::thread mWorker;
    juce::File mFile;
    juce::String mKey;
    Identity mIdentity;
    std::shared_ptr<ModulePackage> mPackage;
    /** The package last taken, held while this instance lives. */
    std::shared_ptr<ModulePackage> mKept;
    bool mChecked = false;
    bool mShared = false;

    JUCE_DECLARE_NON_COPYABLE (PackagePrefetch)
};
