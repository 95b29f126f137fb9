/*
 * Shows the cable settings as toggles and sliders and writes each change straight back.
 * UpdatePrefPage() carries settings to widgets without notification, while buttonClicked() and
 * sliderValueChanged() carry widgets to settings, so a refresh never loops back as a change. The
 * signal strength is the exception: it goes through the host, and 0.0 stands for "off". After a
 * change the host is told to update the cables, or to rebuild them when the thickness changed.
 */
#include "prefs/CablePrefPage.h"

#include "prefs/KXPrefs.h"
#include "prefs/PrefsPageHost.h"
#include "prefs/PrefsPageWidgets.h"

namespace
{
constexpr double MIN_SETTING = 0.1, MAX_SETTING = 1.0, SETTING_STEP = 0.1;
constexpr juce::uint32 SIGNAL_THUMB = 0xFFB9B012;
constexpr juce::uint32 THICKNESS_THUMB = 0xFFD2C817;

// Returns a new slider that the caller must take over. Values snap to tenths from 0.1 to 1.0, so
// 0.34 becomes 0.3, and 0 can't be reached. The text box is read-only, which leaves dragging as
// the way to set a value.
juce::Slider* SettingSlider (int textBoxWidth, juce::uint32 thumb)
{
    auto* slider = new juce::Slider();
    slider->setSliderStyle (juce::Slider::LinearHorizontal);
    slider->setRange (MIN_SETTING, MAX_SETTING, SETTING_STEP);
    slider->setTextBoxStyle (juce::Slider::TextBoxRight, true, textBoxWidth, 20);
    slider->setColour (juce::Slider::thumbColourId, juce::Colour (thumb));
    return slider;
}

// A reference into the live preferences, not a copy: assigning through it changes the setting at
// once.
CableSettings& Settings()
{
    return KXPrefs::get()->mSettings.CableSettings;
}
} // namespace

CablePrefPage::CablePrefPage (PrefsPageHost& host) : mHost (host)
{
    PrefsPageWidgets::Add (*this, transparentGroup, new juce::GroupComponent ({}, juce::translate ("Transparent Cables")), "Transparent", { 16, 104, 368, 64 });
    PrefsPageWidgets::Add (*this, showSignalToggle, new juce::ToggleButton ("Show Signal Animation"), "Show Signal Animation", { 16, 176, 176, 24 });
    PrefsPageWidgets::Add (*this, signalSlider, SettingSlider (40, SIGNAL_THUMB), "Signal Animation", { 264, 176, 120, 24 });
    PrefsPageWidgets::Add (*this, cables3DToggle, new juce::ToggleButton (juce::translate ("3D Cables")), "3DCables", { 16, 40, 192, 24 });
    PrefsPageWidgets::Add (*this, shadowToggle, new juce::ToggleButton ("Draw Shadow"), "Draw Shadow", { 224, 40, 192, 24 });
    PrefsPageWidgets::Add (*this, animateToggle, new juce::ToggleButton ("Animate Cables"), "Animate Cables", { 16, 8, 224, 24 });
    PrefsPageWidgets::Add (*this, allCablesToggle, new juce::ToggleButton ("All Cables"), "All Cables", { 32, 128, 112, 24 });
    PrefsPageWidgets::Add (*this, thicknessLabel, PrefsPageWidgets::MakeLabel (juce::translate ("Cable Thickness:"), juce::Justification::centredRight), "Cable Thickness Label", { 32, 72, 120, 24 });
    PrefsPageWidgets::Add (*this, thicknessSlider, SettingSlider (30, THICKNESS_THUMB), "Cable Thickness", { 160, 72, 96, 24 });
    PrefsPageWidgets::Add (*this, speedLabel, PrefsPageWidgets::MakeLabel (juce::translate ("Speed:\n"), juce::Justification::centredRight), "Speed Label", { 200, 176, 55, 24 });
    PrefsPageWidgets::Add (*this, moveAwayToggle, new juce::ToggleButton ("Move Cables Away"), "Move Cables Away", { 224, 8, 160, 24 });
    PrefsPageWidgets::Add (*this, jackAnimationsToggle, new juce::ToggleButton (juce::translate ("Enable Animations For Jacks")), "Enable Animations", { 16, 208, 400, 24 });
    jackAnimationsToggle->setToggleState (true, juce::dontSendNotification);
    PrefsPageWidgets::Add (*this, allButHoverToggle, new juce::ToggleButton (juce::translate ("All But Current Jack")), "All But Hover Jack", { 152, 128, 216, 24 });

    // The two toggles show one boolean, TransButCurJack, so exactly one of them should be on; the
    // shared group switches the other off.
    for (auto* radio : { allCablesToggle.get(), allButHoverToggle.get() })
        radio->setRadioGroupId (TRANSPARENCY_RADIO_GROUP);
    for (auto* toggle : { showSignalToggle.get(), cables3DToggle.get(), shadowToggle.get(), animateToggle.get(),
                          allCablesToggle.get(), moveAwayToggle.get(), jackAnimationsToggle.get(), allButHoverToggle.get() })
        toggle->addListener (this);
    signalSlider->addListener (this);
    thicknessSlider->addListener (this);

    setSize (PAGE_WIDTH, PAGE_HEIGHT);
    // Comes last because it needs every widget to exist. It also replaces the states the toggles
    // were created with by the stored ones.
    UpdatePrefPage();
}

// Nothing to sign off from: the page listens only to its own child widgets, which are destroyed
// with it.
CablePrefPage::~CablePrefPage() = default;

void CablePrefPage::UpdatePrefPage()
{
    const auto& s = Settings();
    // The slider can't show 0, so a stored 0.0 puts it at its minimum, 0.1. Switching the signal
    // on after opening the page in that state therefore starts at 0.1.
    signalSlider->setValue (s.Antensity, juce::dontSendNotification);
    cables3DToggle->setToggleState (s.b3DCables, juce::dontSendNotification);
    shadowToggle->setToggleState (s.CableShadows, juce::dontSendNotification);
    animateToggle->setToggleState (s.AnimateCables, juce::dontSendNotification);
    (s.TransButCurJack ? allButHoverToggle : allCablesToggle)->setToggleState (true, juce::dontSendNotification);
    moveAwayToggle->setToggleState (s.CablesMoveAway, juce::dontSendNotification);
    thicknessSlider->setValue (s.CableThickness, juce::dontSendNotification);
    jackAnimationsToggle->setToggleState (s.bDoJackPlatterAnimations, juce::dontSendNotification);

    // Read from the setting and not from the slider, which never stands at 0.
    const bool on = s.Antensity != 0.0;
    EnableSignalControls (on);
    showSignalToggle->setToggleState (on, juce::dontSendNotification);
}

void CablePrefPage::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (BACKGROUND));
}

// The toggle itself stays enabled, as it is the way back on. With the slider disabled, a drag
// can't send a strength while the signal is switched off.
void CablePrefPage::EnableSignalControls (bool on)
{
    signalSlider->setEnabled (on);
    speedLabel->setEnabled (on);
}


void CablePrefPage::buttonClicked (juce::Button* button)
{
    auto& s = Settings();
    const bool on = button->getToggleState();
    if (button == showSignalToggle.get())
    {
        // Switching off sends 0.0 but leaves the slider where it is, so it serves as memory: at
        // 0.6, off sends 0.0 and on again sends 0.6.
        mHost.SetSignalDensity (on ? signalSlider->getValue() : 0.0);
        EnableSignalControls (on);
    }
    else if (button == cables3DToggle.get())
        s.b3DCables = on;
    else if (button == shadowToggle.get())
        s.CableShadows = on;
    else if (button == animateToggle.get())
        s.AnimateCables = on;
    else if (button == moveAwayToggle.get())
        s.CablesMoveAway = on;
    else if (button == jackAnimationsToggle.get())
        s.bDoJackPlatterAnimations = on;
    else if (button == allCablesToggle.get() && on)
        s.TransButCurJack = false;
    else if (button == allButHoverToggle.get() && on)
        s.TransButCurJack = true;

    // Runs for every click, including the one JUCE sends for the radio that goes off. That click
    // matches no branch, because both radio branches ask for `on`, so it changes no setting, and
    // choosing the other radio updates the cables twice.
    mHost.UpdateAllCables();
}

void CablePrefPage::sliderValueChanged (juce::Slider* slider)
{
    if (slider == signalSlider.get())
        mHost.SetSignalDensity (slider->getValue());
    else if (slider == thicknessSlider.get())
    {
        // Limited as a double and only then narrowed to float, the type the setting is assigned
        // as. Unlike the toggles, a new thickness asks for a rebuild of the cables, at each value
        // the slider reports.
        Settings().CableThickness = (float) juce::jlimit (MIN_SETTING, MAX_SETTING, slider->getValue());
        mHost.RebuildAllCables();
    }
}
