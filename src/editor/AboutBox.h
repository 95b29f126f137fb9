#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class GuiManager;
class KXCore;
class SafeDialog;

/** The about window: account, product, build and version, a legal notice and a link, shown in an in-editor dialog.
    One per instance, kept by the GUI manager and refilled at every show. Message thread. */
class AboutBox : public juce::Component
{
public:
    static constexpr const char* DIALOG_ID = "aboutBox";

    explicit AboutBox (KXCore* core);
    ~AboutBox() override;

    /** Makes the GUI manager's about box on first use, refills it and shows it centred over the GUI manager. */
    static void ShowFor (GuiManager& gui);

    /** Fills the labels and the link from the preferences, the store client and the catalog. */
    void Fill();

    /** The signed-in account holder's name from the store client's user record, or "Someone Famous". */
    static juce::String AccountName();

    void resized() override;

    juce::Label accountLabel, productLabel, buildLabel, versionLabel, noticeLabel;
    juce::HyperlinkButton linkButton;
    std::unique_ptr<SafeDialog> dialog;

private:
    KXCore* core;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutBox)
};
