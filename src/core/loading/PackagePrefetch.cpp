#include "core/loading/PackagePrefetch.h"

#include <mutex>

/** The package a prefetch of this process last took, with the file version it was read from and the key that signed
    it. It stays after the last instance that used it goes: a host that deletes its only instance and creates another
    (a new session, a changed sample rate in LV2) then starts it without reading and checking the file again. */
struct PackagePrefetch::Shared
{
    std::mutex lock;
    std::shared_ptr<ModulePackage> package;
    Identity identity;
    juce::String key;
};

namespace
{
/** Gives the last package back when the library is unloaded or the process ends. */
struct SharedRelease
{
    explicit SharedRelease (std::mutex& l, std::shared_ptr<ModulePackage>& p) : lock (l), package (p) {}
    ~SharedRelease()
    {
        const std::lock_guard<std::mutex> sl (lock);
        package.reset();
    }
    std::mutex& lock;
    std::shared_ptr<ModulePackage>& package;
};
} // namespace

PackagePrefetch::Shared& PackagePrefetch::TheShared()
{
    // The holder itself is never destroyed (no destructor of its lock runs while another thread may hold it); only
    // its package is given back, by a release made after it and so destroyed before anything it depends on.
    static auto* shared = new Shared();
    static SharedRelease release (shared->lock, shared->package);
    return *shared;
}

PackagePrefetch::~PackagePrefetch()
{
    Join();
}

void PackagePrefetch::Start (const juce::File& file, const juce::String& trustedKeyHex)
{
    Join();
    mFile = file;
    mKey = trustedKeyHex;
    mChecked = false;
    mShared = false;
    mIdentity = IdentityOf (file);
    if (! mIdentity.exists)
        return;

    // A package an instance of this process holds, of this very file version, was read and checked already.
    if ((mPackage = FindShared (file, mIdentity, trustedKeyHex)) != nullptr)
    {
        mChecked = mShared = true;
        return;
    }

    mPackage = std::make_shared<ModulePackage>();
    mPackage->quiet = true;
    mWorker = std::thread ([this, trustedKeyHex] {
        // A file that changes while it is read is not used.
        mChecked = mPackage->Read (mFile.getFullPathName(), trustedKeyHex) && IdentityOf (mFile) == mIdentity;
    });
}

std::shared_ptr<ModulePackage> PackagePrefetch::Take (const juce::File& file)
{
    Join();
    const bool usable = mChecked && mPackage != nullptr && file == mFile && IdentityOf (file) == mIdentity;
    mChecked = false;
    if (! usable)
    {
        mPackage.reset();
        return nullptr;
    }
    if (! mShared)
    {
        mPackage->quiet = false;
        Share (mPackage, mIdentity, mKey);
    }
    mKept = mPackage;
    return std::move (mPackage);
}

std::shared_ptr<ModulePackage> PackagePrefetch::FindShared (const juce::File& file, const Identity& identity,
                                                            const juce::String& key)
{
    auto& shared = TheShared();
    const std::lock_guard<std::mutex> sl (shared.lock);
    auto package = shared.package;
    // The same version of the file: not replaced or rewritten since the package was read from it.
    if (package == nullptr || package->file != file || shared.key != key || ! (shared.identity == identity))
        return nullptr;
    return package;
}

void PackagePrefetch::Share (const std::shared_ptr<ModulePackage>& package, const Identity& identity,
                             const juce::String& key)
{
    auto& shared = TheShared();
    const std::lock_guard<std::mutex> sl (shared.lock);
    shared.package = package;
    shared.identity = identity;
    shared.key = key;
}

void PackagePrefetch::Join()
{
    if (mWorker.joinable())
        mWorker.join();
}

PackagePrefetch::Identity PackagePrefetch::IdentityOf (const juce::File& file)
{
    Identity identity;
    identity.exists = file != juce::File() && ::stat (file.getFullPathName().toRawUTF8(), &identity.status) == 0
                      && S_ISREG (identity.status.st_mode);
    return identity;
}

bool PackagePrefetch::Identity::operator== (const Identity& other) const
{
    if (exists != other.exists)
        return false;
    if (! exists)
        return true;
    const auto& a = status;
    const auto& b = other.status;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
           && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
           && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}
