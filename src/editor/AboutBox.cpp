/*
 * Shows product, version, build, signed-in account and a web link in a fixed-layout box hosted by
 * a dialog. The constructor only lays out the controls with provisional texts; ShowFor is the way
 * in and calls Fill before showing, so each opening reads the preferences and the store client
 * afresh. GuiManager holds the box and the box holds its dialog, so both are reused while they
 * exist. A click on the link is checked before the address is opened.
 */
#include "editor/AboutBox.h"

#include "core/base/UtilityFunctions.h"
#include "editor/GuiManager.h"
#include "gui/SafeDialog.h"
#include "online/KXInternet.h"
#include "prefs/KXPrefs.h"
#include "store/Catalog.h"

namespace
{
constexpr float NAME_FONT_HEIGHT = 19.8f;
constexpr float TEXT_FONT_HEIGHT = 15.0f;

/** One label of the box at its fixed place. */
void Place (juce::Component& box, juce::Label& label, const juce::String& name, const juce::String& text, bool bold,
            float height, juce::Justification justification, juce::Rectangle<int> bounds)
{
    label.setName (name);
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (height, bold ? juce::Font::bold : juce::Font::plain));
    label.setJustificationType (justification);
    label.setEditable (false, false, false);
    label.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    label.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    box.addAndMakeVisible (label);
    label.setBounds (bounds);
}

juce::String NoticeLine()
{
    // The sign is given as UTF-8 bytes, so it needs CharPointer_UTF8: a plain char string passed
    // to juce::String is expected to be ASCII. The year comes from the system clock at each call.
    return juce::String (juce::CharPointer_UTF8 ("\xc2\xa9 ")) + juce::String (juce::Time::getCurrentTime().getYear())
           + " Brisel Audio. All rights reserved.";
}

bool IsWebAddress (const juce::String& address)
{
    return address.startsWithIgnoreCase ("http://") || address.startsWithIgnoreCase ("https://");
}
} // namespace

AboutBox::AboutBox (KXCore* c) : core (c)
{
    const auto right = juce::Justification::centredRight, left = juce::Justification::centredLeft;
    Place (*this, productLabel, "productName", juce::translate ("Product Name"), true, NAME_FONT_HEIGHT,
           juce::Justification::centred, { 8, 8, 344, 24 });
    Place (*this, noticeLabel, {}, NoticeLine(), false, TEXT_FONT_HEIGHT, juce::Justification::centred,
           { 40, 32, 264, 24 });
    // Captions are right-aligned and end where their left-aligned values begin: 86 + 80 = 166.
    // Moving one means moving the other.
    Place (*this, buildCaption, "Version", juce::translate ("Build: "), false, TEXT_FONT_HEIGHT, right,
           { 86, 84, 80, 24 });
    Place (*this, buildLabel, "Build #", juce::translate ("45"), true, TEXT_FONT_HEIGHT, left, { 166, 84, 88, 24 });
    buildLabel.setColour (juce::Label::textColourId, juce::Colour (VALUE_COLOUR));

    linkButton.setButtonText (juce::translate (MAKER_SITE_NAME));
    linkButton.setColour (juce::HyperlinkButton::textColourId, juce::Colour (LINK_COLOUR));
    addAndMakeVisible (linkButton);
    linkButton.setBounds (8, 141, 328, 24);

    Place (*this, versionCaption, "Version", juce::translate ("Version:"), false, TEXT_FONT_HEIGHT, right,
           { 86, 59, 80, 24 });
    Place (*this, versionLabel, "versionNum", juce::translate ("-1.2.3"), true, TEXT_FONT_HEIGHT, left,
           { 166, 59, 88, 24 });
    versionLabel.setColour (juce::Label::textColourId, juce::Colour (VALUE_COLOUR));
    // The signed-in account, in the free row between the build and the link.
    Place (*this, accountLabel, "account", {}, false, TEXT_FONT_HEIGHT, juce::Justification::centred,
           { 8, 111, 344, 24 });

    setSize (WIDTH, HEIGHT);
}

// Runs while the labels and the link still exist, so the dialog is closed and destroyed before the
// content it shows. The dialog is null if the box was never shown.
AboutBox::~AboutBox()
{
    if (dialog != nullptr)
        dialog->CloseDialog();
    dialog.reset();
}

void AboutBox::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (BACKGROUND));
}

void AboutBox::Fill()
{
    auto* prefs = KXPrefs::get();
    accountLabel.setText (AccountName(), juce::dontSendNotification);
    productLabel.setText (prefs->mProductName, juce::dontSendNotification);
    versionLabel.setText (prefs->mVersionString, juce::dontSendNotification);
    noticeLabel.setText (NoticeLine(), juce::dontSendNotification);

    int revision = 0;
    juce::String address;
    // Without a store client the box still fills: the build reads 0 and the link takes the
    // built-in address. Trimming makes a blank catalog address fall back the same way.
    if (auto* client = KXInternet::getWithoutCreating())
    {
        revision = client->mCatalog.GetPluginModuleInfo().revisionNumber;
        address = client->mCatalog.GetBundleInfo().url.trim();
    }
    buildLabel.setText (juce::String (revision), juce::dontSendNotification);
    if (address.isEmpty())
        address = MAKER_SITE_ADDRESS;
    linkButton.SetAddress (juce::URL (address));
    linkButton.setTooltip (juce::translate (address));
    linkButton.setButtonText ("Learn More");
}

void AboutBox::WebLink::clicked()
{
    // The address comes from the store: only a web address is opened.
    const auto address = GetAddress().toString (true);
    if (IsWebAddress (address))
        OpenFolderOrAddress (address);
    else
        juce::Logger::writeToLog ("AboutBox: refused to open " + address.quoted());
}

juce::String AboutBox::AccountName()
{
    // The user record is copied under the store client's lock; the worker may be writing it.
    if (auto* client = KXInternet::getWithoutCreating(); client != nullptr && client->bSignedIn)
    {
        // The sign-in flag was read before this copy was taken, so the copy's own valid field is
        // checked as well.
        const auto user = client->GetUserInfo();
        if (user.valid)
        {
            // The first non-blank entry wins and is returned trimmed: a name of two spaces with
            // username "ann" gives "ann". If all three are blank, the fallback text below is used.
            for (const auto& name : { user.name, user.username, user.email })
                if (name.trim().isNotEmpty())
                    return name.trim();
        }
    }
    return juce::translate ("Someone Famous");
}

void AboutBox::ShowFor (GuiManager& gui)
{
    if (gui.mAboutBox == nullptr)
        gui.mAboutBox = std::make_unique<AboutBox> (gui.GetCore());
    // The manager's pointer may be of a more general type, so the cast confirms what it holds; on
    // a mismatch nothing is shown.
    auto* box = dynamic_cast<AboutBox*> (gui.mAboutBox.get());
    if (box == nullptr)
        return;

    if (box->dialog == nullptr)
        box->dialog = std::make_unique<SafeDialog> (true, false, false);

    // Must come before ShowCentered, or a reused box would appear with the texts of its last
    // opening, such as a previous account.
    box->Fill();
    box->dialog->scaleToFit = true;
    box->dialog->ShowCentered (&gui, box, juce::translate ("About ") + KXPrefs::get()->mProductName, DIALOG_ID);
}
