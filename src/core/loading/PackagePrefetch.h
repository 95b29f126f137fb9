#pragma once

#include "core/loading/ModulePackage.h"

#include <juce_core/juce_core.h>

#include <sys/stat.h>

#include <memory>
#include <thread>

/** Reads and checks a module package on a thread of its own, so that an instance's start can build the instance
    meanwhile and load the package read. Start and Take are called on one thread. */
class PackagePrefetch
{
public:
    PackagePrefetch() = default;
    ~PackagePrefetch();

    /** Starts reading `file`, signed by `trustedKeyHex`; nothing when the file does not exist. */
    void Start (const juce::File& file, const juce::String& trustedKeyHex);

    /** The package read from `file`, when that file was read and checked and has not changed since. Null otherwise:
        the caller reads the file itself, and a bad file then logs its lines in their place (the read here logs
        nothing). Waits for the read; the package is handed out once. */
    std::unique_ptr<ModulePackage> Take (const juce::File& file);

private:
    /** What tells one version of a file from another: a file replaced by a rename, or rewritten, differs. */
    struct Identity
    {
        bool exists = false;
        struct stat status {};
        bool operator== (const Identity& other) const;
    };
    static Identity IdentityOf (const juce::File& file);

    void Join();

    std::thread mWorker;
    juce::File mFile;
    Identity mIdentity;
    std::unique_ptr<ModulePackage> mPackage;
    bool mChecked = false;

    JUCE_DECLARE_NON_COPYABLE (PackagePrefetch)
};
