#pragma once

#include "../dialogs/XTestInput.h"
#include "../prefs/PrefsFixture.h"
#include "StandInStore.h"

#include "core/PluginProcessor.h"

#include <functional>
#include <memory>

class GuiManager;
class KXInternet;
class LoginWindow;

/** A real instance with the built module package and its editor on the display named by DISPLAY, its settings
    pointing the store client at a stand-in store, and real X input; the sign-in window shows as in a host. With
    `SignedInAtStart` a shared sign-in file signs the instance in as it starts. Skipped without a display or the X
    test extension. */
class StoreEditorFixture : public PrefsFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    virtual bool SignedInAtStart() const { return false; }

    void MakeInstance();
    void DeleteInstance();

    void ClickOn (juce::Component& c);
    /** Clicks `c` and waits until `done`. */
    bool ClickAndWait (juce::Component& c, const std::function<bool()>& done);
    /** Whether `c` and all its parents are visible up to the editor; asks the X server nothing. */
    bool ShownInEditor (const juce::Component& c) const;

    /** The store client's sign-in window, once made. */
    LoginWindow* Window() const;
    /** The title of the sign-in window's message box while it shows, else empty. */
    juce::String WindowBoxTitle() const;

    StandInStore store;
    XTestInput input;
    std::unique_ptr<KxpluginAudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    GuiManager* gui = nullptr;
    KXInternet* client = nullptr;
    /** Addresses the windows under test asked to open. */
    juce::StringArray opened;
};
