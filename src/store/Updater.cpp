/*
 * Decides whether the store catalog offers a newer installer than the running version, opens the
 * page to download it from and tidies the catalog's record of an earlier download. `HasUpdate`
 * fetches the installer's record and passes its release text to the static comparison;
 * `TidyInstallerDownload` branches on that answer. Nothing is remembered between calls:
 * preferences and catalog are read afresh. The store client is looked up without creating it, so
 * without one there is no update and nothing to tidy, and the download address falls back to the
 * maker's page.
 */
#include "store/Updater.h"

#include "core/base/OutsideText.h"
#include "core/base/UtilityFunctions.h"
#include "online/KXInternet.h"
#include "prefs/KXPrefs.h"
#include "store/Catalog.h"

#include <climits>

namespace
{
const char* const MAKER_PRODUCTS_ADDRESS = "https://www.briselaudio.com/products/";
constexpr int VERSION_PARTS = 3;

/** `atoi`'s reading of `piece`, saturating where `atoi` would overflow. */
int LeadingNumber (const juce::String& piece)
{
    auto text = piece.getCharPointer();
    while (juce::CharacterFunctions::isWhitespace (*text))
        ++text;
    bool negative = false;
    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    long long value = 0;
    // Capping after each digit keeps the sum in range however long the text is: from the cap
    // 2147483648 the next step gives at most 21474836489, which a long long holds. The cap is one
    // above INT_MAX so that a negated value can still reach INT_MIN.
    for (; juce::CharacterFunctions::isDigit (*text); ++text)
        value = juce::jmin ((long long) INT_MAX + 1, value * 10 + (*text - '0'));
    value = negative ? -value : value;
    return (int) juce::jlimit ((long long) INT_MIN, (long long) INT_MAX, value);
}

/** The version's parts; empty unless the text splits into exactly three parts at "." (empty parts count). */
juce::Array<int> VersionParts (const juce::String& version)
{
    if (version.isEmpty())
        return {};
    juce::StringArray pieces;
    // "1..2" gives three pieces and reads as 1, 0, 2, while "1.2" gives two and is rejected.
    pieces.addTokens (version, ".", {});
    if (pieces.size() != VERSION_PARTS)
        return {};
    juce::Array<int> parts;
    for (const auto& piece : pieces)
        parts.add (LeadingNumber (piece));
    return parts;
}
} // namespace

SoftwareUpdater::SoftwareUpdater() = default;

SoftwareUpdater::~SoftwareUpdater() = default;

bool SoftwareUpdater::IsNewerVersion (const juce::String& server, const juce::String& running)
{
    const auto serverParts = VersionParts (server);
    const auto runningParts = VersionParts (running);
    if (serverParts.size() != VERSION_PARTS || runningParts.size() != VERSION_PARTS)
        return false;
    // The first differing part decides: 1.10.0 is newer than 1.9.9 because 10 beats 9 as a number,
    // and the last part is not looked at.
    for (int i = 0; i < VERSION_PARTS; ++i)
        if (serverParts[i] != runningParts[i])
            return serverParts[i] > runningParts[i];
    return false;
}

juce::String SoftwareUpdater::GetInstallerProductID() const
{
    return KXPrefs::get()->InstallerProductID();
}

bool SoftwareUpdater::HasUpdate() const
{
    const auto installerId = GetInstallerProductID();
    auto* internet = KXInternet::getWithoutCreating();
    if (internet == nullptr || installerId.isEmpty())
        return false;
    TCatItem installer;
    if (internet->mCatalog.GetItemByID (installerId, installer) < 0 || installer.release_build.isEmpty())
        return false;

    const auto& running = KXPrefs::get()->mVersionString;
    juce::Logger::writeToLog ("Current version = " + running + " Server version = "
                              + OutsideText::QuoteForLog (installer.release_build));
    return IsNewerVersion (installer.release_build, running);
}

juce::String SoftwareUpdater::GetDownloadAddress() const
{
    auto* prefs = KXPrefs::get();
    if (auto* internet = KXInternet::getWithoutCreating())
    {
        TCatItem bundle;
        if (prefs->mBundleProductID.isNotEmpty() && internet->mCatalog.GetItemByID (prefs->mBundleProductID, bundle) >= 0
            && bundle.downloadURL.isNotEmpty())
            return bundle.downloadURL;
    }
    return MAKER_PRODUCTS_ADDRESS + prefs->mStoreProductName.replace (" ", "-").toLowerCase() + "/download";
}

void SoftwareUpdater::DownloadInstallerInWebBrowser() const
{
    OpenWebAddress (GetDownloadAddress());
}

void SoftwareUpdater::TidyInstallerDownload()
{
    const auto installerId = GetInstallerProductID();
    auto* internet = KXInternet::getWithoutCreating();
    if (internet == nullptr || installerId.isEmpty())
        return;
    auto& catalog = internet->mCatalog;
    TCatItem item;
    if (catalog.GetItemByID (installerId, item) < 0)
        return;

    const bool revisionsDiffer = item.revisionNumber != item.revisionNumberOnServer;
    if (HasUpdate())
    {
        // Equal revisions mean that a recorded download is still current, so file and record stay
        // as they are.
        if (! revisionsDiffer)
        {
            if (item.filePath.isNotEmpty() && Catalog::IsExistingFile (item.filePath))
                juce::Logger::writeToLog ("An update was found on the hard drive.");
            return;
        }
        juce::Logger::writeToLog ("Revision available...deleting old installer if there...");
    }
    else
    {
        if (item.filePath.isEmpty() && ! revisionsDiffer)
            return;
        juce::Logger::writeToLog ("Clearing filepath and deleting file (if there) for old installer");
        // With the revisions made equal here and the path emptied below, the next call leaves at
        // the early return above until a revision or the path changes.
        item.revisionNumber = item.revisionNumberOnServer;
    }
    if (item.filePath.isNotEmpty())
        catalog.DeleteInstalledFile (item.filePath);
    item.filePath.clear();
    // `item` is a local record, so the changes reach the catalog through this call.
    catalog.UpdateItem (item, false);
}
