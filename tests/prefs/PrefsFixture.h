#pragma once

#include "support/TempHome.h"

#include "prefs/KXPrefs.h"

/** A temporary home with the preferences set up as the first processor's start-up sets them (identity and the
    settings file's options). Releases the store client and the preferences before the home goes. */
class PrefsFixture : public TempHome
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** Gets the preferences as a first instance does, with the product's identity and the settings options. */
    KXPrefs* StartPrefs();

    /** Deletes the store client and the preferences, as the last instance's teardown does. */
    static void ReleaseSingletons();

    /** The settings file of the product in the temporary home. */
    juce::File SettingsPath() const;
    /** The usage log folder in the temporary home. */
    juce::File LogFolder() const;

    /** Writes a settings file holding exactly `keysAndValues` (key, text, key, text ...). */
    void WriteSettingsFile (const juce::StringArray& keysAndValues) const;
    /** The settings file's keys and texts, as JUCE reads them. */
    juce::StringPairArray ReadSettingsFile() const;
};
