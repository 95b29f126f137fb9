#include "store/Updater.h"

#include "online/KXInternet.h"
#include "prefs/KXPrefs.h"
#include "store/Catalog.h"

#include <cstdlib>

namespace
{
const char* const MAKER_PRODUCTS_ADDRESS = "https://www.briselaudio.com/products/";
constexpr int VERSION_PARTS = 3;

/** The version's parts as `atoi` reads them; empty unless the text splits into exactly three parts at ".". */
juce::Array<int> VersionParts (const juce::String& version)
{
    if (version.isEmpty())
        return {};
    juce::StringArray pieces;
    pieces.addTokens (version, ".", {});
    if (pieces.size() != VERSION_PARTS)
        return {};
    juce::Array<int> parts;
    for (const auto& piece : pieces)
        parts.add (std::atoi (piece.toRawUTF8()));
    return parts;
}
} // namespace

SoftwareUpdater::SoftwareUpdater (const juce::String& installerProductId)
    : mInstallerProductID (installerProductId)
{
}

SoftwareUpdater::~SoftwareUpdater() = default;

bool SoftwareUpdater::IsNewerVersion (const juce::String& server, const juce::String& running)
{
    const auto serverParts = VersionParts (server);
    const auto runningParts = VersionParts (running);
    if (serverParts.size() != VERSION_PARTS || runningParts.size() != VERSION_PARTS)
        return false;
    for (int i = 0; i < VERSION_PARTS; ++i)
        if (serverParts[i] != runningParts[i])
            return serverParts[i] > runningParts[i];
    return false;
}

bool SoftwareUpdater::HasUpdate() const
{
    auto* internet = KXInternet::getWithoutCreating();
    if (internet == nullptr || mInstallerProductID.isEmpty())
        return false;
    TCatItem installer;
    if (internet->mCatalog.GetItemByID (mInstallerProductID, installer) < 0 || installer.release_build.isEmpty())
        return false;

    const auto& running = KXPrefs::get()->mVersionString;
    juce::Logger::writeToLog ("Current version = " + running + " Server version = " + installer.release_build);
    return IsNewerVersion (installer.release_build, running);
}

juce::String SoftwareUpdater::GetDownloadAddress() const
{
    auto* prefs = KXPrefs::get();
    if (auto* internet = KXInternet::getWithoutCreating())
    {
        TCatItem bundle;
        if (internet->mCatalog.GetItemByID (prefs->mBundleProductID, bundle) >= 0 && bundle.downloadURL.isNotEmpty())
            return bundle.downloadURL;
    }
    return MAKER_PRODUCTS_ADDRESS + prefs->mProductName.replace (" ", "-").toLowerCase() + "/download";
}

void SoftwareUpdater::DownloadInstallerInWebBrowser() const
{
    const auto address = GetDownloadAddress();
    if (! (address.startsWithIgnoreCase ("https://") || address.startsWithIgnoreCase ("http://")))
    {
        juce::Logger::writeToLog ("SoftwareUpdater: not opening " + address + ": not an http or https address");
        return;
    }
    // An argument list, never a shell: the address comes from the store.
    juce::ChildProcess opener;
    if (! opener.start (juce::StringArray { "xdg-open", address }, 0))
        juce::Logger::writeToLog ("SoftwareUpdater: cannot open " + address);
}
