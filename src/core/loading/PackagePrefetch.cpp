#include "core/loading/PackagePrefetch.h"

PackagePrefetch::~PackagePrefetch()
{
    Join();
}

void PackagePrefetch::Start (const juce::File& file, const juce::String& trustedKeyHex)
{
    Join();
    mFile = file;
    mChecked = false;
    mIdentity = IdentityOf (file);
    if (! mIdentity.exists)
        return;

    mPackage = std::make_unique<ModulePackage>();
    mPackage->quiet = true;
    mWorker = std::thread ([this, trustedKeyHex] {
        // A file that changes while it is read is not used.
        mChecked = mPackage->Read (mFile.getFullPathName(), trustedKeyHex) && IdentityOf (mFile) == mIdentity;
    });
}

std::unique_ptr<ModulePackage> PackagePrefetch::Take (const juce::File& file)
{
    Join();
    const bool usable = mChecked && mPackage != nullptr && file == mFile && IdentityOf (file) == mIdentity;
    mChecked = false;
    if (! usable)
    {
        mPackage.reset();
        return nullptr;
    }
    mPackage->quiet = false;
    return std::move (mPackage);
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
