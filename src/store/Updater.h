#pragma once

#include <juce_events/juce_events.h>

/** Offers new versions of the software installer found in the catalog. Owned by the GUI manager. Message thread. */
class SoftwareUpdater : public juce::ActionBroadcaster
{
public:
    explicit SoftwareUpdater (const juce::String& installerProductId);
    ~SoftwareUpdater() override;

    const juce::String& GetInstallerProductID() const { return mInstallerProductID; }

    /** Whether the catalog's installer product carries a newer "major.minor.patch" version than the running one.
        False without the product, without its version, or when either version has not exactly three parts. */
    bool HasUpdate() const;

    /** True when `server` is newer than `running`, both "major.minor.patch" with parts read as `atoi` reads
        them; false when either does not have exactly three parts. */
    static bool IsNewerVersion (const juce::String& server, const juce::String& running);

    /** The installer's download page: the bundle product's download address, or the product's page on the maker's
        web site. */
    juce::String GetDownloadAddress() const;

    /** Opens the download page in the web browser (http and https only). */
    void DownloadInstallerInWebBrowser() const;

private:
    juce::String mInstallerProductID;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SoftwareUpdater)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoftwareUpdater)
};
