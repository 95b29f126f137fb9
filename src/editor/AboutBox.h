#pragma once

#include "editor/AddressLink.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class GuiManager;
class KXCore;
class SafeDialog;

/** The about window, 360 x 180 with its children at fixed places: product name, notice line, version and build,
    the signed-in account and a link to the product's page. Shown in an in-editor dialog; one per instance, kept by
    the GUI manager and refilled at every show. Message thread. */
class AboutBox : public juce::Component
{
public:
    static constexpr const char* DIALOG_ID = "aboutBox";
    static constexpr int WIDTH = 360;
    static constexpr int HEIGHT = 180;
    static constexpr juce::uint32 BACKGROUND = 0xff282828;
    static constexpr juce::uint32 VALUE_COLOUR = 0xffffff00;
    static constexpr juce::uint32 LINK_COLOUR = 0xffeeff00;
    /** The maker's site, the link's address when the catalog has none for the bundle. */
    static constexpr const char* MAKER_SITE_NAME = "briselaudio.com";
    static constexpr const char* MAKER_SITE_ADDRESS = "https://www.briselaudio.com";

    explicit AboutBox (KXCore* core);
    ~AboutBox() override;

    /** Makes the GUI manager's about box on first use, refills it and shows it centred over the GUI manager. */
    static void ShowFor (GuiManager& gui);

    /** Fills the labels and the link from the preferences, the store client and the catalog. */
    void Fill();

    /** The signed-in account holder's name from the store client's user record, or "Someone Famous". */
    static juce::String AccountName();

    void paint (juce::Graphics& g) override;
    /** The children keep their fixed places. */
    void resized() override {}

    /** A link that opens only web addresses, through the system's opener. */
    class WebLink : public AddressLink
    {
    public:
        void clicked() override;
    };

    juce::Label productLabel, noticeLabel, buildCaption, buildLabel;
    WebLink linkButton;
    juce::Label versionCaption, versionLabel, accountLabel;
    std::unique_ptr<SafeDialog> dialog;

private:
    KXCore* core;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutBox)
};
