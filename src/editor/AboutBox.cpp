#include "editor/AboutBox.h"

#include "editor/GuiManager.h"
#include "gui/SafeDialog.h"
#include "online/KXInternet.h"
#include "prefs/KXPrefs.h"

namespace
{
constexpr int BOX_WIDTH = 360;
constexpr int ROW_HEIGHT = 24;
constexpr int MARGIN = 12;
constexpr int NUM_ROWS = 6;
} // namespace

AboutBox::AboutBox (KXCore* c) : core (c)
{
    for (auto* label : { &accountLabel, &productLabel, &buildLabel, &versionLabel, &noticeLabel })
    {
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*label);
    }
    addAndMakeVisible (linkButton);
    setSize (BOX_WIDTH, NUM_ROWS * ROW_HEIGHT + 2 * MARGIN);
}

AboutBox::~AboutBox()
{
    if (dialog != nullptr)
        dialog->CloseDialog();
    dialog.reset();
}

void AboutBox::Fill()
{
    auto* prefs = KXPrefs::get();
    accountLabel.setText (AccountName(), juce::dontSendNotification);
    productLabel.setText (prefs->mProductName, juce::dontSendNotification);
    versionLabel.setText (prefs->mVersionString, juce::dontSendNotification);
    buildLabel.setText (juce::String (0), juce::dontSendNotification);
    noticeLabel.setText (juce::String (juce::CharPointer_UTF8 ("\xc2\xa9 ")) + juce::String (juce::Time::getCurrentTime().getYear())
                             + " Brisel Audio. All rights reserved.",
                         juce::dontSendNotification);
    linkButton.setButtonText ("Learn More");
    linkButton.setURL ({});
}

juce::String AboutBox::AccountName()
{
    // The user record is copied under the store client's lock; the worker may be writing it.
    if (auto* client = KXInternet::getWithoutCreating(); client != nullptr && client->bSignedIn)
    {
        const auto user = client->GetUserInfo();
        if (user.valid)
        {
            for (const auto& name : { user.name, user.username, user.email })
                if (name.trim().isNotEmpty())
                    return name.trim();
        }
    }
    return juce::translate ("Someone Famous");
}

void AboutBox::resized()
{
    auto area = getLocalBounds().reduced (MARGIN);
    for (auto* item : std::initializer_list<juce::Component*> { &accountLabel, &productLabel, &buildLabel,
                                                                &versionLabel, &noticeLabel, &linkButton })
        item->setBounds (area.removeFromTop (ROW_HEIGHT));
}

void AboutBox::ShowFor (GuiManager& gui)
{
    if (gui.mAboutBox == nullptr)
        gui.mAboutBox = std::make_unique<AboutBox> (gui.GetCore());
    auto* box = dynamic_cast<AboutBox*> (gui.mAboutBox.get());
    if (box == nullptr)
        return;

    if (box->dialog == nullptr)
        box->dialog = std::make_unique<SafeDialog> (true, false, false);

    box->Fill();
    box->dialog->scaleToFit = true;
    box->dialog->ShowCentered (&gui, box, juce::translate ("About ") + KXPrefs::get()->mProductName, DIALOG_ID);
}
