/*
 * Puts a page of interaction settings in front of the shared KXPrefs settings: the listener
 * callbacks store what the user picks, and UpdatePrefPage shows the stored values again. Some
 * choices also go further at once, such as the tooltip delay and MPE mode through the host and the
 * theme through an action message, while a changed OpenGL choice brings a restart notice. The
 * constructor creates the controls, hides what the product does not support and fills the theme
 * list before it calls UpdatePrefPage, which needs those entries to select from. Apart from the
 * knob box, the controls are refreshed without notifying the listeners.
 */
#include "prefs/InterfacePrefs.h"

#include "core/base/MessageConstants.h"
#include "prefs/KXPrefs.h"
#include "prefs/PrefsPageHost.h"
#include "prefs/PrefsPageWidgets.h"

namespace
{
// JUCE applies a radio group among children of the same parent, so the number need only be unique
// within this page.
constexpr int EDIT_RADIO_GROUP = 2;
constexpr juce::uint32 TOOLTIP_THUMB = 0xffcdbd23;
constexpr double TOOLTIP_MIN_MS = 10.0, TOOLTIP_MAX_MS = 2000.0, TOOLTIP_STEP_MS = 10.0;
/** Knob box entries, top down: JUCE slider styles 6, 5 and 4. */
constexpr int VERTICAL_DRAG_STYLE = 6;
constexpr int ROTARY_DRAG_STYLE = 4;
/** Message-box icon kinds. */
constexpr int WARNING_ICON = 2, INFO_ICON = 3;

// Returns a new box that the caller owns. The constructor hands it straight to
// PrefsPageWidgets::Add together with the member that is to hold it.
juce::ComboBox* StyledBox()
{
    auto* box = new juce::ComboBox();
    box->setEditableText (false);
    box->setJustificationType (juce::Justification::centredLeft);
    box->setTextWhenNothingSelected ({});
    box->setTextWhenNoChoicesAvailable (juce::translate ("(no choices)"));
    return box;
}
} // namespace

InterfacePrefs::InterfacePrefs (PrefsPageHost& host) : mHost (host)
{
    const auto right = juce::Justification::centredRight;
    PrefsPageWidgets::Add (*this, doubleClickLabel, PrefsPageWidgets::MakeLabel (juce::translate ("On Control Double-Click:"), right), "doubleClickControlBehavior", { 0, 101, 176, 24 });

    PrefsPageWidgets::Add (*this, editValueToggle, new juce::ToggleButton ("Edit Value"), "Edit Value", { 181, 101, 112, 24 });
    PrefsPageWidgets::Add (*this, centerValueToggle, new juce::ToggleButton (juce::translate ("Sets Default Value")), "Center Value", { 277, 101, 200, 24 });
    for (auto* radio : { editValueToggle.get(), centerValueToggle.get() })
    {
        // JUCE turns the other buttons of a group off when one goes on. UpdatePrefPage relies on
        // this, as it turns one of the two on and never turns the other off.
        radio->setRadioGroupId (EDIT_RADIO_GROUP);
        radio->setClickingTogglesState (true);
        radio->addListener (this);
    }
    editValueToggle->setToggleState (true, juce::dontSendNotification);

    auto& slider = PrefsPageWidgets::Add (*this, tooltipDelaySlider, new juce::Slider(), "Tooltip delay time", { 184, 38, 144, 24 });
    // Whole steps of 10 from 10 to 2000, so the cast to int in sliderValueChanged loses nothing.
    slider.setRange (TOOLTIP_MIN_MS, TOOLTIP_MAX_MS, TOOLTIP_STEP_MS);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    // The `true` makes the number box read-only, so a delay cannot be typed in.
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, true, 40, 20);
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (TOOLTIP_THUMB));
    slider.addListener (this);

    PrefsPageWidgets::Add (*this, tooltipDelayLabel, PrefsPageWidgets::MakeLabel (juce::translate ("Tooltip Delay:"), right), "Tooltip Delay Label", { 0, 37, 176, 24 });
    PrefsPageWidgets::Add (*this, millisecondsLabel, PrefsPageWidgets::MakeLabel (juce::translate ("milliseconds"), juce::Justification::centredLeft), "Mils Text", { 328, 38, 80, 24 });

    // Holds what differs between the plain on/off toggles. `slot` is a reference to the page's own
    // member, so addToggle fills that member directly; `name` is used as it is, while `text` is
    // passed through translate.
    struct Toggle
    {
        std::unique_ptr<juce::ToggleButton>& slot;
        const char* name;
        const char* text;
        juce::Rectangle<int> bounds;
        bool startsOn;
    };
    auto addToggle = [this] (const Toggle& t) {
        auto& toggle = PrefsPageWidgets::Add (*this, t.slot, new juce::ToggleButton (juce::translate (t.text)), t.name, t.bounds);
        // Set before the listener is added and without a notification, so the starting state never
        // reaches the settings.
        toggle.setToggleState (t.startsOn, juce::dontSendNotification);
        toggle.addListener (this);
    };
    addToggle ({ tooltipsOnChangeToggle, "Show Tooltips on Change", "Show Tooltips When Automating Controls", { 16, 173, 400, 24 }, true });
    addToggle ({ mouseWheelToggle, "Mouse Wheeel Moves Control Option", "Mouse Wheel Adjusts Control Value", { 16, 125, 400, 24 }, true });

    PrefsPageWidgets::Add (*this, defaultWindowSizeButton, new juce::TextButton (juce::translate ("Reset To Default Window Size")), "SetDefaultWindowSize", { 16, 8, 200, 24 });
    defaultWindowSizeButton->addListener (this);

    addToggle ({ programChangesToggle, "ProgramChangesToPreset", "MIDI Program Changes Should Change Current Preset", { 16, 197, 400, 24 }, false });
    addToggle ({ askToSaveToggle, "askToSavePresets", "Ask To Save Modified Presets", { 16, 221, 432, 24 }, true });
    addToggle ({ tooltipsOnMouseDownToggle, "Show Tooltips On Mouse Down", "Show Tooltips When Adjusting Controls With Mouse", { 16, 149, 400, 24 }, true });

    PrefsPageWidgets::Add (*this, knobMovementLabel, PrefsPageWidgets::MakeLabel (juce::translate ("Knob Movement:\n\n"), right), "Knob Movement Label", { 48, 67, 128, 24 });
    auto& knobBox = PrefsPageWidgets::Add (*this, knobStyleBox, StyledBox(), "Knob Style", { 184, 67, 144, 24 });
    // The order of these entries carries the meaning, not their ids: a position becomes a style as
    // 6 minus the index, giving 6, 5 and 4 from top to bottom. Reordering them, or adding one in
    // between, would change what is stored.
    knobBox.addItem (juce::translate ("Vertical Drag"), 1);
    knobBox.addItem (juce::translate ("Horizontal Drag"), 2);
    knobBox.addItem (juce::translate ("Rotary Drag"), 3);
    knobBox.addListener (this);

    addToggle ({ openGLToggle, "useOpenGL", "Use OpenGL Hardware Acceleration", { 16, 297, 368, 24 }, false });
    addToggle ({ mpeToggle, "useMPE", "Enable MPE mode", { 16, 271, 368, 24 }, false });
    addToggle ({ rememberMappingsToggle, "saveLastMIDIForPlugins", "Remember MIDI Mappings For New Plug-in Instances", { 16, 246, 392, 24 }, false });

    PrefsPageWidgets::Add (*this, themeLabel, PrefsPageWidgets::MakeLabel (juce::translate ("Theme:"), right), "themelabel", { 224, 8, 60, 24 });
    PrefsPageWidgets::Add (*this, themeBox, StyledBox(), "themeDrop", { 288, 8, 144, 24 });
    themeBox->addListener (this);

    setSize (PAGE_WIDTH, PAGE_HEIGHT);

    auto* prefs = KXPrefs::get();
    mpeToggle->setVisible (prefs->mSupportsMPE);
    openGLToggle->setVisible (prefs->mSupportsOpenGL);
    // With OpenGL but no MPE, the OpenGL toggle moves up from y 297 to 271, the place of the
    // hidden MPE toggle, so that no gap shows.
    if (prefs->mSupportsOpenGL && ! prefs->mSupportsMPE)
        openGLToggle->setTopLeftPosition (mpeToggle->getPosition());

    const auto themes = mHost.GetThemes();
    // With fewer than two themes there is nothing to choose, so the box is hidden and stays empty.
    // comboBoxChanged ignores an empty theme box, and the stored theme is left alone.
    const bool offersThemes = themes.size() >= 2;
    themeLabel->setVisible (offersThemes);
    themeBox->setVisible (offersThemes);
    // Ids are the index plus one because JUCE keeps id 0 for "nothing selected". ChooseThemeId
    // counts the same way, and the two must stay in step.
    if (offersThemes)
        for (int i = 0; i < themes.size(); ++i)
            themeBox->addItem (themes[i], i + 1);

    // Follows the filling of both boxes, since a box can select only an entry it already holds.
    UpdatePrefPage();
}

InterfacePrefs::~InterfacePrefs()
{
    doubleClickLabel.reset();
    editValueToggle.reset();
    centerValueToggle.reset();
    tooltipDelaySlider.reset();
    tooltipDelayLabel.reset();
    millisecondsLabel.reset();
    tooltipsOnChangeToggle.reset();
    mouseWheelToggle.reset();
    defaultWindowSizeButton.reset();
    programChangesToggle.reset();
    askToSaveToggle.reset();
    tooltipsOnMouseDownToggle.reset();
    knobMovementLabel.reset();
    knobStyleBox.reset();
    openGLToggle.reset();
    mpeToggle.reset();
    rememberMappingsToggle.reset();
    themeLabel.reset();
    themeBox.reset();
}

void InterfacePrefs::UpdatePrefPage()
{
    const auto& s = KXPrefs::get()->mSettings;
    (s.DoubleClickToEdit ? editValueToggle : centerValueToggle)->setToggleState (true, juce::dontSendNotification);
    // The slider limits what it shows to its range: a stored 5 appears as 10 and a stored 3000 as
    // 2000. The setting itself stays as it is until the user moves the slider.
    tooltipDelaySlider->setValue (s.tooltipDelayMils, juce::dontSendNotification);

    // Style 5 gives index 6 - 5 = 1, "Horizontal Drag". A style outside 4 to 6 leaves the
    // selection untouched, which also keeps the index within the three entries. The notification
    // is asynchronous, so when the selection changes comboBoxChanged runs later and stores the
    // style that the box then shows.
    if (s.KnobStyle >= ROTARY_DRAG_STYLE && s.KnobStyle <= VERTICAL_DRAG_STYLE)
        knobStyleBox->setSelectedItemIndex (VERTICAL_DRAG_STYLE - s.KnobStyle, juce::sendNotificationAsync);

    tooltipsOnChangeToggle->setToggleState (s.bShowTooltipsWhenAdjustingAControl, juce::dontSendNotification);
    mouseWheelToggle->setToggleState (s.bMouseWheelingOverControlsAdjustsValue, juce::dontSendNotification);
    programChangesToggle->setToggleState (s.bProgramChangesChangePresets, juce::dontSendNotification);
    askToSaveToggle->setToggleState (s.bAskToSave, juce::dontSendNotification);
    tooltipsOnMouseDownToggle->setToggleState (s.bShowTooltipsOnMouseDown, juce::dontSendNotification);
    openGLToggle->setToggleState (s.UseOpenGL, juce::dontSendNotification);
    // The baseline for OnOpenGLChanged, which shows its restart notice when a click moves away
    // from this value. Each refresh of the page sets it anew.
    mUseOpenGLAtUpdate = s.UseOpenGL;
    if (s.bMPEMode)
        mpeToggle->setToggleState (true, juce::dontSendNotification);
    rememberMappingsToggle->setToggleState (s.bRememberLastPluginControllerInfo, juce::dontSendNotification);

    // Shown without a notification: only a user's choice writes the stored theme.
    themeBox->setSelectedId (ChooseThemeId(), juce::dontSendNotification);
}

int InterfacePrefs::ChooseThemeId() const
{
    const auto themes = mHost.GetThemes();
    const int numThemes = themes.size();
    // The box has no entries in this case, so id 1 matches nothing and nothing is selected.
    if (numThemes == 0)
        return 1;

    const auto active = mHost.GetActiveTheme();
    // The default is looked up only when there is a choice. With a single theme the result is 1
    // whether or not its name matches.
    const auto defaultName = numThemes >= 2 ? mHost.GetDefaultTheme() : juce::String();
    int chosen = -1;
    // The active theme wins wherever it stands, while the default counts only as long as nothing
    // has been found. With themes A, B, C, active C and default A, `chosen` goes from 0 to 2 and
    // the id is 3. If the active name is not in the list and the default is B, the id is 2.
    for (int i = 0; i < numThemes; ++i)
    {
        const auto& theme = themes[i];
        if (theme == active)
            chosen = i;
        else if (chosen < 0 && defaultName.isNotEmpty() && theme == defaultName)
            chosen = i;
    }
    return chosen < 0 ? 1 : chosen + 1;
}

void InterfacePrefs::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (BACKGROUND));
}

void InterfacePrefs::buttonClicked (juce::Button* button)
{
    auto& s = KXPrefs::get()->mSettings;
    // Used by the plain toggles. The two radio branches store a fixed value and the window-size
    // button has no state to read.
    const bool on = button->getToggleState();
    if (button == editValueToggle.get())
        s.DoubleClickToEdit = true;
    else if (button == centerValueToggle.get())
        s.DoubleClickToEdit = false;
    else if (button == tooltipsOnChangeToggle.get())
        s.bShowTooltipsWhenAdjustingAControl = on;
    else if (button == mouseWheelToggle.get())
        s.bMouseWheelingOverControlsAdjustsValue = on;
    else if (button == defaultWindowSizeButton.get())
        mHost.ResetWindowSize();
    else if (button == programChangesToggle.get())
        s.bProgramChangesChangePresets = on;
    else if (button == askToSaveToggle.get())
        s.bAskToSave = on;
    else if (button == tooltipsOnMouseDownToggle.get())
        s.bShowTooltipsOnMouseDown = on;
    else if (button == openGLToggle.get())
        OnOpenGLChanged (on);
    else if (button == mpeToggle.get())
        OnMPEChanged (on);
    else if (button == rememberMappingsToggle.get())
        s.bRememberLastPluginControllerInfo = on;
}

void InterfacePrefs::sliderValueChanged (juce::Slider* slider)
{
    if (slider != tooltipDelaySlider.get())
        return;
    const int delayMs = (int) slider->getValue();
    // The setting keeps the delay for the next refresh of the page, and the host call below passes
    // it on right away.
    KXPrefs::get()->mSettings.tooltipDelayMils = delayMs;
    mHost.SetTooltipDelay (delayMs);
}

void InterfacePrefs::comboBoxChanged (juce::ComboBox* comboBox)
{
    auto* prefs = KXPrefs::get();
    if (comboBox == knobStyleBox.get())
    {
        // The index is -1 when nothing is selected. That case, or a text that differs from the
        // entry's own, falls back to position 0, vertical drag.
        int position = comboBox->getSelectedItemIndex();
        if (position < 0 || comboBox->getText() != comboBox->getItemText (position))
            position = 0;
        // The inverse of the step in UpdatePrefPage: position 2 gives 6 - 2 = 4, rotary drag. The
        // limit keeps the stored style from falling below 4, even for a later position.
        prefs->mSettings.KnobStyle = VERTICAL_DRAG_STYLE - juce::jmin (position, VERTICAL_DRAG_STYLE - ROTARY_DRAG_STYLE);
    }
    else if (comboBox == themeBox.get() && comboBox->getNumItems() > 0)
    {
        // Stored by name and not by id, so the choice still holds if the themes come in another
        // order; ChooseThemeId finds it again by comparing names. It is written before the message
        // goes out, so a receiver that reads the setting gets the new theme.
        prefs->mSettings.activeTheme = comboBox->getText();
        prefs->sendActionMessage (PREFS_CHANGED_MESSAGE);
    }
}

//==============================================================================
void InterfacePrefs::OnOpenGLChanged (bool on)
{
    auto* prefs = KXPrefs::get();
    // Stored before the early return, so going back to the first value is kept as well. If the
    // page was filled with OpenGL off, switching it on shows the notice, and switching it off
    // again stores the change silently.
    prefs->mSettings.UseOpenGL = on;
    if (on == mUseOpenGLAtUpdate)
        return;

    const auto& product = prefs->mProductName;
    auto message = "This change will be made when " + product + " is restarted.";
    if (on)
        message << "\n\nWarning: If your computer does not support hardware acceleration, this may actually slow down "
                << product << " or increase CPU usage.";
    mHost.ShowMessageBox ("restart_corvane", "Restart of " + product + " Required", message, INFO_ICON);
}

void InterfacePrefs::OnMPEChanged (bool on)
{
    auto* prefs = KXPrefs::get();
    prefs->mSettings.bMPEMode = on;
    // Passed to the host for both on and off. The warning below is for switching on, and only
    // while bDisplayMPEWarning is still set.
    mHost.EnableMPEMode (on);
    if (on && prefs->mSettings.bDisplayMPEWarning)
        mHost.ShowMessageBox ("mpeWarning", "MPE Controller Required!",
                              "MPE Mode requires an MPE-compatible MIDI controller. Without a proper MPE controller, "
                                  + prefs->mProductName + " will only play a single voice.",
                              WARNING_ICON, "Do Not Show This Again");
}
