#pragma once

#include "core/base/SafeDialogListener.h"

#include <juce_events/juce_events.h>

/** Offers new versions of the software installer found in the catalog: compares the installer product's released
    version with the running one and opens its download page. One per editor, owned by the GUI manager; the account
    page of the preferences holds it by weak reference. Message thread. */
class SoftwareUpdater : public SafeDialogListener,
                        public juce::ActionBroadcaster
{
public:
    SoftwareUpdater();
    ~SoftwareUpdater() override;

    /** The store product id of the running system's installer (`KXPrefs::InstallerProductID`), read at each call:
        on Linux it is a setting, and the settings file is read after the editor is built. Empty when there is none,
        which offers no update. */
    juce::String GetInstallerProductID() const;

    /** Whether the catalog's installer product carries a newer "major.minor.patch" version than the running one.
        False without an installer id, without the product or its version, or when either version has not exactly
        three parts. Takes the catalog's lock. */
    bool HasUpdate() const;

    /** True when `server` is newer than `running`, both "major.minor.patch" with parts read as `atoi` reads
        them (blanks skipped, a sign, digits up to the first other character; no digits read as 0); false when either
        does not have exactly three parts, empty parts included. */
    static bool IsNewerVersion (const juce::String& server, const juce::String& running);

    /** The installer's download page: the bundle product's download address, or the product's page on the maker's
        web site ("/products/" + the store product name in lower case with "-" for blanks + "/download"). */
    juce::String GetDownloadAddress() const;

    /** Opens the download page in the web browser; an address from the store that is not http or https is refused
        with a log line. */
    void DownloadInstallerInWebBrowser() const;

    /** Tidies the catalog's record of the installer after a check, for the account page: with an update on offer, a
        downloaded installer of an older revision goes; without one, any downloaded installer goes and the record
        counts the server's revision as installed. Files are deleted only inside the product's own folders. Nothing
        happens without the installer product in the catalog. */
    void TidyInstallerDownload();

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (SoftwareUpdater)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoftwareUpdater)
};
