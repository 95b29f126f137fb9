#pragma once

#include <juce_events/juce_events.h>

/** Offers new versions of the software installer found in the catalog. Owned by the GUI manager. */
class SoftwareUpdater : public juce::ActionBroadcaster
{
public:
    explicit SoftwareUpdater (const juce::String& installerProductId);
    ~SoftwareUpdater() override;

    const juce::String& GetInstallerProductID() const { return mInstallerProductID; }

private:
    juce::String mInstallerProductID;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SoftwareUpdater)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoftwareUpdater)
};
