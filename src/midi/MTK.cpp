#include "midi/MTK.h"

#include "core/KXCore.h"
#include "core/KXMidiMessageListener.h"
#include "core/base/MessageConstants.h"
#include "gui/KXLookAndFeel.h"
#include "gui/SafeDialog.h"
#include "gui/SafeDialogManager.h"
#include "midi/KXKeyboard.h"
#include "midi/SpecialMTKFrame.h"
#include "presets/PresetManager.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr juce::uint32 PANEL_COLOUR = 0xFF4D4E4E;
constexpr juce::uint32 STRIP_COLOUR = 0xFF282828;
constexpr int CONTROL_STRIP_WIDTH = 150;
constexpr int COLLAPSED_STRIP_WIDTH = 18;
/** Left edge of the keyboard frame beside the control strip, and its gap to the panel's right edge. */
constexpr int FRAME_X = 163;
constexpr int FRAME_RIGHT_GAP = 10;
constexpr int FRAME_Y = 10;
constexpr int FRAME_HEIGHT = 86;
constexpr int SCROLL_BAR_GAP = 2;
constexpr int SCROLL_BAR_HEIGHT = 10;
constexpr int TAB_X = 3, TAB_Y = 10, TAB_WIDTH = 15, TAB_HEIGHT = 84;
constexpr int FONT_HEIGHT = 20;
constexpr int KEY_LABEL_FONT_SHRINK = 5;
constexpr float LABEL_FONT_HEIGHT = 12.0f;
constexpr int EXPLICIT_FOCUS_ORDER = 10000;
/** The keyboard spans ten and two-thirds octaves of white keys. */
constexpr float OCTAVES_SHOWN = 10.666667f;
constexpr int WHITE_KEYS_PER_OCTAVE = 7;
constexpr int NOTES_PER_OCTAVE = 12;
constexpr int MAPPED_NOTES = 18;
/** Pitch classes of the black notes (C# D# F# G# A#) as bits 0..11. */
constexpr int BLACK_NOTE_MASK = 0x54A;
constexpr float MAX_VELOCITY = 127.0f;
constexpr float BLACK_KEY_WIDTH_RATIO = 0.833f;
constexpr float BLACK_KEY_LENGTH_RATIO = 0.64f;
/** Alpha below which a click passes through a button's artwork. */
constexpr float TAB_HIT_ALPHA = 0.4f;
constexpr float SMALL_BUTTON_HIT_ALPHA = 0.5f;
constexpr float SUSTAIN_HIT_ALPHA = 0.4f;

constexpr const char* BLACK_KEY_ROW = "QWERTYUIOP{";
constexpr const char* WHITE_KEY_ROW = "asdfghjkl;";
constexpr int WHITE_KEY_ROW_LENGTH = 10;

/** Indices of the watched keys. */
enum WatchedKey
{
    KEY_FIRST_BEND = 0,
    KEY_LAST_BEND = 5,
    KEY_FIRST_DIGIT = 6,
    KEY_LAST_DIGIT = 15,
    KEY_OCTAVE_DOWN = 16,
    KEY_OCTAVE_UP = 17,
    KEY_STEP_DOWN = 18,
    KEY_STEP_UP = 19,
    KEY_TAB = 20,
    KEY_SHIFT_TAB = 21
};

/** Modulation of the digit keys '0' .. '9'. */
constexpr float DIGIT_MODULATION[] = { 0.0f, 0.11f, 0.22f, 0.33f, 0.44f, 0.55f, 0.66f, 0.77f, 0.88f, 1.0f };

constexpr juce::uint8 PITCH_WHEEL_STATUS = 0xE0;
constexpr juce::uint8 CONTROLLER_STATUS = 0xB0;
constexpr juce::uint8 MODULATION_CONTROLLER = 0x01;
constexpr int PITCH_WHEEL_CENTRE = 8192;
constexpr int PITCH_WHEEL_MAX = 16383;
constexpr int DATA_BITS = 7;
constexpr int DATA_MASK = 0x7F;

bool IsBendUpKey (int keyCode)
{
    return keyCode == '+' || keyCode == '=' || keyCode == juce::KeyPress::numberPadAdd;
}
} // namespace

MTK::MTK (KXCore* coreToUse)
    : core (coreToUse),
      panelFont (juce::Font (KXLookAndFeel::GetOswaldTypeface()).withHeight ((float) FONT_HEIGHT))
{
    BuildWidgets();
    BuildWatchedKeys();
    Reset();
    SetOctave (DEFAULT_OCTAVE);
}

MTK::~MTK()
{
    Hide();
    stopTimer();
    scrollBar.setLookAndFeel (nullptr);
    scrollBar.removeListener (this);

    // The keyboard goes before the holder that shows it, the holder before the view.
    if (keyboardView != nullptr)
        keyboardView->setViewedComponent (nullptr, false);
    keyboard.reset();
    keyboardHolder.reset();
    keyboardView.reset();

    if (dialog != nullptr)
    {
        dialog->removeComponentListener (this);
        dialog->listener = nullptr;
        dialog.reset();
    }
}

//==============================================================================
void MTK::BuildWidgets()
{
    controlStrip.SetColor (juce::Colour (STRIP_COLOUR));
    controlStrip.setBounds (0, 0, CONTROL_STRIP_WIDTH, PANEL_HEIGHT);
    addAndMakeVisible (controlStrip);

    divider.SetColor (juce::Colours::black);
    divider.setBounds (CONTROL_STRIP_WIDTH, 0, 1, PANEL_HEIGHT);
    addAndMakeVisible (divider);
    divider.toFront (false);

    const auto plate = MTKArtwork::StripPlate();
    stripArtwork.setImage (plate, juce::RectanglePlacement::stretchToFit);
    stripArtwork.setBounds (TAB_WIDTH + 2, 0, plate.getWidth() / 2, plate.getHeight() / 2);
    controlStrip.addAndMakeVisible (stripArtwork);

    const auto leftCap = MTKArtwork::EndCap (true);
    leftEndCap.setImage (leftCap, juce::RectanglePlacement::stretchToFit);
    leftEndCap.setBounds (0, 0, END_CAP_WIDTH, HOLDER_HEIGHT);
    rightEndCap.setImage (MTKArtwork::EndCap (false), juce::RectanglePlacement::stretchToFit);
    rightEndCap.setSize (END_CAP_WIDTH, HOLDER_HEIGHT);

    SetUpButton (expandTab, MTKArtwork::Tab (true), TAB_HIT_ALPHA, false);
    expandTab.setBounds (TAB_X, TAB_Y, TAB_WIDTH, TAB_HEIGHT);
    SetUpButton (collapseTab, MTKArtwork::Tab (false), TAB_HIT_ALPHA, false);
    collapseTab.setBounds (TAB_X, TAB_Y, TAB_WIDTH, TAB_HEIGHT);
    controlStrip.addAndMakeVisible (collapseTab);

    collapsedStrip.SetColor (juce::Colour (STRIP_COLOUR));
    collapsedStrip.setBounds (0, 0, COLLAPSED_STRIP_WIDTH, PANEL_HEIGHT);
    collapsedStrip.addAndMakeVisible (expandTab);
    addChildComponent (collapsedStrip);

    keyboardFrame.SetColor (juce::Colours::black);
    keyboardFrame.setBounds (FRAME_X, FRAME_Y, 375, FRAME_HEIGHT);
    addAndMakeVisible (keyboardFrame);
    keyboardFrame.addAndMakeVisible (leftEndCap);
    keyboardFrame.addAndMakeVisible (rightEndCap);
    rightEndCap.setTopLeftPosition (keyboardFrame.getWidth() - END_CAP_WIDTH, 0);

    keyboardView = std::make_unique<juce::Viewport>();
    keyboardView->setScrollBarsShown (false, false, false, false);
    keyboardView->setBounds (END_CAP_WIDTH, 0, 337, HOLDER_HEIGHT);
    keyboardFrame.addAndMakeVisible (*keyboardView);

    scrollBar.setLookAndFeel (&scrollLook);
    scrollBar.setAutoHide (false);
    scrollBar.setBounds (FRAME_X + END_CAP_WIDTH, FRAME_Y + FRAME_HEIGHT + SCROLL_BAR_GAP, 337, SCROLL_BAR_HEIGHT);
    scrollBar.addListener (this);
    addAndMakeVisible (scrollBar);

    keyboardWidth = (int) ((float) WHITE_KEY_WIDTH * (float) WHITE_KEYS_PER_OCTAVE * OCTAVES_SHOWN);
    keyboard = std::make_unique<KXKeyboard> (core, MyMidiKeyboardComponent::horizontalKeyboard);
    keyboardHolder = std::make_unique<SpecialMTKFrame> (keyboard.get(), panelFont);
    keyboardHolder->setSize (keyboardWidth, HOLDER_HEIGHT);
    keyboardHolder->addAndMakeVisible (*keyboard);
    keyboardView->setViewedComponent (keyboardHolder.get(), false);

    auto& keys = keyboard->GetKeyboard();
    keyboard->SetColors (juce::Colours::white, juce::Colours::black, juce::Colours::black, juce::Colour (0xFF808080),
                         juce::Colour (0xFF896AA8), juce::Colour (0xFFB6963F), juce::Colour (0xFFA188B9),
                         juce::Colour (0xFF030303), juce::Colour (0xFFFEDC19), juce::Colours::black);
    keys.SetLabelFont (panelFont.boldened().withHeight ((float) (FONT_HEIGHT - KEY_LABEL_FONT_SHRINK)), true);
    keys.setWhiteKeyWidth ((float) WHITE_KEY_WIDTH);
    keys.setBlackKeyWidthRatio (BLACK_KEY_WIDTH_RATIO);
    keys.setBlackKeyLengthRatio (BLACK_KEY_LENGTH_RATIO);
    keys.setScrollButtonsVisible (false);
    keyboard->SetKeyRange (0, 127);
    keys.SetShowKeyPressMappingsOnKeys (true);
    keys.SetWheelTarget (this);
    // Typed keys always take the editor root's road, where the panel decides (and ignores them while suspended).
    keys.setWantsKeyboardFocus (false);
    keyboard->setBounds (0, STRIP_HEIGHT, keyboardWidth, HOLDER_HEIGHT - STRIP_HEIGHT);

    scrollBar.setRangeLimits (0.0, (double) keyboardWidth, juce::dontSendNotification);
    scrollBar.setCurrentRange (0.0, (double) keyboardView->getWidth(), juce::dontSendNotification);
    scrollBar.setSingleStepSize ((double) WHITE_KEY_WIDTH);

    SetUpSlider (velocitySlider, 1.0, MAX_VELOCITY, 1.0);
    velocitySlider.setBounds (10, 12, 114, 16);
    SetUpLabel (velocityLabel, juce::translate ("VELOCITY:"), false);
    velocityLabel.setBounds (15, 29, 60, 35);
    SetUpLabel (velocityAmountLabel, {}, true);
    velocityAmountLabel.setBounds (velocityLabel.getRight() - 7, 29, 50, 30);
    SetUpSlider (bendSlider, -1.0, 1.0, 0.0);
    bendSlider.setBounds (10, 47, 52, 16);
    SetUpLabel (bendLabel, juce::translate ("BEND - / +"), false);
    bendLabel.setBounds (bendSlider.getX() - 3, bendSlider.getBottom(), 60, 48);
    SetUpSlider (modSlider, 0.0, 1.0, 0.0);
    modSlider.setBounds (bendSlider.getRight() + 10, 47, 52, 16);
    SetUpLabel (modLabel, juce::translate ("MOD [0-9]"), false);
    modLabel.setBounds (modSlider.getX() - 3, modSlider.getBottom(), 60, 55);

    sustainUnlitArt = MTKArtwork::Sustain (false);
    sustainLitArt = MTKArtwork::Sustain (true);
    SetUpButton (sustainButton, sustainUnlitArt, 0.0f, false);
    sustainButton.setButtonText (juce::translate ("SUSTAIN"));
    // Key names stay as they are: this platform shows no menu glyphs.
    sustainButton.setTooltip (juce::translate ("[Tab] Sustain or [Shift]+[Tab] Lock Sustain"));
    sustainButton.setBounds (9, 86, 47, 17);
    SetUpButton (resetButton, MTKArtwork::Reset(), 0.0f, false);
    resetButton.setButtonText (juce::translate ("RESET"));
    resetButton.setBounds (79, sustainButton.getY(), 47, 17);
    for (auto* child : std::initializer_list<juce::Component*> { &velocitySlider, &velocityLabel, &velocityAmountLabel,
                                                                 &bendSlider, &bendLabel, &modSlider, &modLabel,
                                                                 &sustainButton, &resetButton })
        stripArtwork.addAndMakeVisible (child);

    const auto smallButton = [this] (juce::ImageButton& button, bool octaveButton, bool up, const char* tip,
                                      juce::Component& cap) {
        SetUpButton (button, MTKArtwork::OctaveOrStep (octaveButton, up), SMALL_BUTTON_HIT_ALPHA, true);
        button.setTooltip (juce::translate (tip));
        button.setBounds (1, octaveButton ? 1 : HOLDER_HEIGHT - 37, 17, 36);
        cap.addAndMakeVisible (button);
    };
    smallButton (octaveDown, true, false, "Octave Down [Z]", leftEndCap);
    smallButton (octaveUp, true, true, "Octave Up [X]", rightEndCap);
    smallButton (stepDown, false, false, "Step Down [C]", leftEndCap);
    smallButton (stepUp, false, true, "Step Up [V]", rightEndCap);

    resetButton.toFront (false);
    sustainButton.toFront (false);

    setExplicitFocusOrder (EXPLICIT_FOCUS_ORDER);
    // The dialog's focus lands here, so typed keys climb to the editor root, whose listener the panel is.
    setWantsKeyboardFocus (true);
    setSize (PANEL_WIDTH, PANEL_HEIGHT);
}

void MTK::SetUpButton (juce::ImageButton& button, const MTKArtwork::ButtonStates& art, float hitAlpha,
                       bool keepProportions)
{
    button.setImages (false, true, keepProportions, art[0], 1.0f, juce::Colours::transparentBlack, art[1], 1.0f,
                      juce::Colours::transparentBlack, art[2], 1.0f, juce::Colours::transparentBlack, hitAlpha);
    button.setWantsKeyboardFocus (false);
    button.setMouseClickGrabsKeyboardFocus (false);
    button.addListener (this);
}

void MTK::SetUpSlider (YellowSlider& slider, double minimum, double maximum, double interval)
{
    slider.setSliderStyle (juce::Slider::LinearBar);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (minimum, maximum, interval);
    slider.setWantsKeyboardFocus (false);
    slider.setMouseClickGrabsKeyboardFocus (false);
    slider.addListener (this);
}

void MTK::SetUpLabel (juce::Label& label, const juce::String& text, bool bold)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::topLeft);
    label.setColour (juce::Label::textColourId, juce::Colours::black);
    auto font = label.getFont().withHeight (LABEL_FONT_HEIGHT);
    label.setFont (bold ? font.boldened() : font);
    label.setInterceptsMouseClicks (false, false);
}

void MTK::BuildWatchedKeys()
{
    const juce::ModifierKeys none;
    watchedKeys.clearQuick();
    watchedKeys.add (juce::KeyPress ('-', none, '-'));
    watchedKeys.add (juce::KeyPress ('+', none, '+'));
    watchedKeys.add (juce::KeyPress ('_', none, '_'));
    watchedKeys.add (juce::KeyPress ('=', none, '='));
    watchedKeys.add (juce::KeyPress (juce::KeyPress::numberPadSubtract, none, '-'));
    watchedKeys.add (juce::KeyPress (juce::KeyPress::numberPadAdd, none, '+'));
    for (juce::juce_wchar digit = '0'; digit <= '9'; ++digit)
        watchedKeys.add (juce::KeyPress ((int) digit, none, digit));
    for (const auto letter : { 'z', 'x', 'c', 'v' })
        watchedKeys.add (juce::KeyPress (letter, none, (juce::juce_wchar) letter));
    watchedKeys.add (juce::KeyPress (juce::KeyPress::tabKey, none, 0));
    watchedKeys.add (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    jassert (watchedKeys.size() == NUM_WATCHED_KEYS);

    keyStates.clearQuick();
    for (int i = 0; i < watchedKeys.size(); ++i)
        keyStates.add (false);
}

//==============================================================================
juce::Component* MTK::GetRoot() const
{
    return core != nullptr ? core->GetEditorComponent() : nullptr;
}

bool MTK::IsOpen() const
{
    if (dialog == nullptr)
        return false;
    return (dialog->getParentComponent() != nullptr && dialog->isVisible()) || suspended;
}

void MTK::StartListening()
{
    if (auto* view = core != nullptr ? core->GetView() : nullptr)
    {
        if (auto* actions = view->GetActionBroadcaster())
        {
            actions->removeActionListener (this);
            actions->addActionListener (this);
        }
        auto* root = core->GetEditorComponent();
        root->removeKeyListener (this);
        root->addKeyListener (this);
        juce::Desktop::getInstance().addFocusChangeListener (this);
    }
    if (auto* presets = core != nullptr ? core->GetPresetManager() : nullptr)
    {
        presets->removeActionListener (this);
        presets->addActionListener (this);
    }
}

void MTK::StopListening()
{
    if (auto* view = core != nullptr ? core->GetView() : nullptr)
    {
        if (auto* actions = view->GetActionBroadcaster())
            actions->removeActionListener (this);
        core->GetEditorComponent()->removeKeyListener (this);
    }
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    if (auto* presets = core != nullptr ? core->GetPresetManager() : nullptr)
        presets->removeActionListener (this);
}

void MTK::Show()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* root = GetRoot();
    if (IsOpen() || root == nullptr)
        return;
    juce::Logger::writeToLog ("Showing MTK");

    const bool created = dialog == nullptr;
    if (created)
    {
        dialog = std::make_unique<SafeDialog> (false, true, true);
        dialog->listener = this;
        dialog->addComponentListener (this);
    }

    StartListening();
    // Modal dialogs that opened while the panel was hidden went unheard.
    if (auto* dialogs = SafeDialogManager::getWithoutCreating())
        suspended = dialogs->GetNumModalDialogs() > 0;

    if (lastDialogBounds.getWidth() > 0 && lastDialogBounds.getHeight() > 0)
        dialog->ShowAt (root, this, juce::translate (TITLE), lastDialogBounds, DIALOG_ID);
    else
        dialog->ShowCentered (root, this, juce::translate (TITLE), DIALOG_ID);

    KeepDialogReachable();
    if (created)
        EnsureKeyboardKeysAreVisible();
}

void MTK::KeepDialogReachable()
{
    auto* root = GetRoot();
    if (root == nullptr || dialog == nullptr)
        return;
    const auto area = root->getLocalBounds();
    auto x = juce::jmin (dialog->getX(), area.getWidth() - SafeDialog::KEEP_INSIDE);
    auto y = juce::jmin (dialog->getY(), area.getHeight() - SafeDialog::KEEP_INSIDE);
    x = juce::jmax (x, SafeDialog::KEEP_INSIDE - dialog->getWidth());
    y = juce::jmax (y, 0);
    dialog->setTopLeftPosition (x, y);
}

void MTK::Hide()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! IsOpen())
        return;
    juce::Logger::writeToLog ("Hiding MTK");
    if (dialog != nullptr && dialog->getParentComponent() != nullptr)
        dialog->CloseDialog();
    StopListening();
    // A panel hidden while the preset browser had it suspended would otherwise count as open.
    suspended = false;
}

bool MTK::OnDialogClose (juce::String)
{
    StopListening();
    SetSustain (false);
    RememberDialogBounds();
    return true;
}

void MTK::RememberDialogBounds()
{
    auto* root = GetRoot();
    if (root == nullptr || dialog == nullptr || dialog->getParentComponent() == nullptr)
        return;
    const auto border = dialog->GetActiveBorder();
    const juce::Rectangle<int> own (0, 0, dialog->getWidth() - 2 * border, dialog->getHeight() - border);
    lastDialogBounds = root->getLocalArea (dialog.get(), own);
}

void MTK::componentMovedOrResized (juce::Component& component, bool, bool)
{
    if (&component == dialog.get())
        RememberDialogBounds();
}

void MTK::OnDialogUserResize (juce::Rectangle<int> contentBounds)
{
    if (contentBounds.getWidth() != getWidth() || contentBounds.getHeight() != getHeight())
        setSize (contentBounds.getWidth(), contentBounds.getHeight());
}

void MTK::actionListenerCallback (const juce::String& message)
{
    auto* dialogs = SafeDialogManager::getWithoutCreating();
    const auto numModal = dialogs != nullptr ? dialogs->GetNumModalDialogs() : 0;

    if (message == SDM_SHOWING_MODAL)
        suspended = numModal > 0;
    else if (message == SDM_CLOSING_MODAL)
        suspended = numModal != 0;
    else if (message == SHOWING_DROP_PRESETS)
    {
        suspended = true;
        if (dialog != nullptr && dialog->getParentComponent() != nullptr)
            dialog->CloseDialog();
    }
    else if (message == HIDING_DROP_PRESETS)
    {
        suspended = false;
        auto* root = GetRoot();
        if (dialog != nullptr && root != nullptr && dialog->getParentComponent() == nullptr)
        {
            dialog->ShowAt (root, this, juce::translate (TITLE), lastDialogBounds, DIALOG_ID);
            suspended = false;
        }
    }
}

//==============================================================================
void MTK::buttonClicked (juce::Button* button)
{
    auto& keys = keyboard->GetKeyboard();
    if (button == &sustainButton)
        SetSustain (! keys.GetHoldNoteOffs());
    else if (button == &resetButton)
        Reset();
    else if (button == &octaveDown || button == &octaveUp)
        ChangeByOctave (button == &octaveUp ? 1 : -1);
    else if (button == &stepDown || button == &stepUp)
        ChangeByStep (button == &stepUp ? 1 : -1);
    else if (button == &collapseTab)
    {
        if (controlStrip.isVisible())
        {
            controlStrip.setVisible (false);
            collapsedStrip.setVisible (true);
            resized();
        }
    }
    else if (button == &expandTab)
    {
        if (! controlStrip.isVisible())
        {
            controlStrip.setVisible (true);
            collapsedStrip.setVisible (false);
            resized();
        }
    }
}

void MTK::resized()
{
    if (keyboardView == nullptr)
        return;

    const bool expanded = ! collapsedStrip.isVisible();
    const auto dividerX = expanded ? controlStrip.getWidth() : collapseTab.getRight();
    const auto frameX = expanded ? FRAME_X : collapseTab.getRight();

    divider.setBounds (dividerX, 0, 1, controlStrip.getHeight());
    keyboardFrame.setBounds (frameX, keyboardFrame.getY(), getWidth() - frameX - FRAME_RIGHT_GAP,
                             keyboardFrame.getHeight());
    rightEndCap.setTopLeftPosition (keyboardFrame.getWidth() - END_CAP_WIDTH, 0);

    // The view keeps its relative scroll position.
    const auto oldX = keyboardView->getViewPositionX();
    const auto oldWidth = keyboardView->getWidth();
    const auto newWidth = keyboardFrame.getWidth() - 2 * END_CAP_WIDTH;
    keyboardView->setSize (newWidth, keyboardView->getHeight());
    const auto scrollable = keyboardWidth - oldWidth;
    const auto newX = scrollable > 0
                          ? juce::jmax (0, juce::roundToInt ((double) (keyboardHolder->getWidth() - newWidth) * oldX
                                                             / (double) scrollable))
                          : 0;
    keyboardView->setViewPosition (newX, 0);

    scrollBar.setBounds (frameX + END_CAP_WIDTH, keyboardFrame.getBottom() + SCROLL_BAR_GAP,
                         keyboardFrame.getWidth() - 2 * END_CAP_WIDTH, SCROLL_BAR_HEIGHT);
    scrollBar.setCurrentRange ((double) keyboardView->getViewPositionX(), (double) keyboardView->getViewWidth(),
                               juce::sendNotificationAsync);
}

void MTK::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    keyboardView->setViewPosition ((int) newRangeStart, 0);
}

void MTK::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const auto step = (int) keyboard->GetKeyboard().getWhiteKeyWidth();
    const auto x = keyboardView->getViewPositionX() + (wheel.deltaY < 0.0f ? step : -step);
    keyboardView->setViewPosition (x, 0);
    scrollBar.setCurrentRangeStart ((double) keyboardView->getViewPositionX(), juce::sendNotificationAsync);
}

void MTK::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (PANEL_COLOUR));
}

//==============================================================================
void MTK::SetUpKeyMapping (int base)
{
    auto& keys = keyboard->GetKeyboard();
    keys.ClearKeyPressLabels();
    keys.clearKeyMappings();
    keys.repaint();

    const auto b = base % NOTES_PER_OCTAVE;
    int whiteIndex = 0;
    for (int j = 0; j < MAPPED_NOTES; ++j)
    {
        const auto note = b + j;
        juce::juce_wchar character = 0;
        if (((BLACK_NOTE_MASK >> (note % NOTES_PER_OCTAVE)) & 1) != 0)
            character = (juce::juce_wchar) BLACK_KEY_ROW[whiteIndex];
        else if (whiteIndex >= WHITE_KEY_ROW_LENGTH)
            continue;
        else
            character = (juce::juce_wchar) WHITE_KEY_ROW[whiteIndex++];

        const juce::KeyPress key ((int) character, juce::ModifierKeys(), 0);
        keys.SetKeyPressLabel (note, key);
        keys.setKeyPressForNote (key, note);
    }
    keys.repaint();
}

void MTK::SetOctave (int newOctave)
{
    auto& keys = keyboard->GetKeyboard();
    // A key held across the change would be released as a note of the new octave and leave its own sounding.
    if (newOctave != keys.getKeyPressBaseOctave())
        keys.resetAnyKeysInUse();
    octave = newOctave;
    keys.setKeyPressBaseOctave (octave);
    keys.repaint();
}

void MTK::ChangeByOctave (int delta)
{
    SetOctave (juce::jlimit (0, HIGHEST_OCTAVE, octave + delta));
    EnsureKeyboardKeysAreVisible();
    repaint();
}

void MTK::ChangeByStep (int delta)
{
    int lowest = 0, highest = 0;
    keyboard->GetKeyboard().GetKeyPressLabelRange (lowest, highest);
    auto n = lowest + delta;
    const auto lowestNote = n + NOTES_PER_OCTAVE * octave;
    if (lowestNote < 0 || lowestNote > HIGHEST_LOWEST_NOTE)
        return;

    auto newOctave = octave;
    if (n < 0)
    {
        n += NOTES_PER_OCTAVE;
        newOctave = juce::jmax (0, octave - 1);
    }
    else if (n >= NOTES_PER_OCTAVE)
    {
        n -= NOTES_PER_OCTAVE;
        // Above octave 8 the map would fall back an octave instead of stepping up: refused.
        if (octave + 1 > HIGHEST_OCTAVE)
            return;
        newOctave = octave + 1;
    }
    if (newOctave != octave)
        SetOctave (newOctave);

    SetUpKeyMapping (n);
    EnsureKeyboardKeysAreVisible();
    repaint();
}

void MTK::EnsureKeyboardKeysAreVisible()
{
    auto& keys = keyboard->GetKeyboard();
    int lo = 0, hi = 0;
    keys.GetKeyPressLabelRange (lo, hi);
    lo = juce::jlimit (0, 127, lo + NOTES_PER_OCTAVE * octave);
    hi = juce::jlimit (0, 127, hi + NOTES_PER_OCTAVE * octave);

    const auto span = keys.getRectangleForKey (lo).getUnion (keys.getRectangleForKey (hi));
    const auto spanX = (int) span.getX();
    const auto spanW = (int) span.getWidth();
    const auto viewX = keyboardView->getViewPositionX();
    const auto viewW = keyboardView->getViewWidth();
    const auto half = viewW / 2 - spanW / 2;

    int newX = 0;
    if (viewX > spanX)
        newX = juce::jmax (0, spanX - half);
    else if (spanX + spanW > viewX + viewW)
        newX = juce::jmin (spanX + spanW - viewW + half, keyboardWidth - viewW);
    else
        return;

    keyboardView->setViewPosition (newX, 0);
    scrollBar.setCurrentRangeStart ((double) newX, juce::sendNotificationAsync);
}

//==============================================================================
void MTK::SetSustain (bool on)
{
    auto& keys = keyboard->GetKeyboard();
    if (keys.GetHoldNoteOffs() == on)
        return;
    keys.SetHoldNoteOffs (on);

    if (! on)
    {
        // Newest first; each call ends the note and drops its entry, so walk a copy.
        const auto sounding = keys.GetSoundingNotes();
        for (int i = sounding.size(); --i >= 0;)
        {
            const auto* data = sounding.getReference (i).getRawData();
            const auto channel = data[0] < 0xF0 ? (data[0] & 0x0F) + 1 : 0;
            keys.handleNoteOff (nullptr, channel, data[1], 0.0f);
        }
        keys.ClearSoundingNotes();
        keys.repaint();
    }

    const auto& art = on ? sustainLitArt : sustainUnlitArt;
    sustainButton.setImages (false, true, false, art[0], 1.0f, juce::Colours::transparentBlack, art[1], 1.0f,
                             juce::Colours::transparentBlack, art[2], 1.0f, juce::Colours::transparentBlack,
                             SUSTAIN_HIT_ALPHA);
    sustainButton.repaint();
}

void MTK::SendPitchBendMessage (float value)
{
    auto* listener = keyboard->GetMidiListener();
    if (listener == nullptr)
        return;
    const auto wheel = juce::jlimit (0, PITCH_WHEEL_MAX, (int) ((1.0f + value) * (float) PITCH_WHEEL_CENTRE));
    juce::MidiMessage message (PITCH_WHEEL_STATUS, wheel & DATA_MASK, wheel >> DATA_BITS);
    listener->OnMidiMessage (message);
    bendSlider.setValue ((double) value, juce::dontSendNotification);
    bendSlider.repaint();
}

void MTK::SendModulationMessage (float value)
{
    auto* listener = keyboard->GetMidiListener();
    if (value == lastModulation || listener == nullptr)
        return;
    juce::MidiMessage message (CONTROLLER_STATUS, MODULATION_CONTROLLER, ((int) (MAX_VELOCITY * value)) & DATA_MASK);
    listener->OnMidiMessage (message);
    lastModulation = value;
    modSlider.setValue ((double) value, juce::dontSendNotification);
    modSlider.repaint();
}

void MTK::Reset()
{
    auto& keys = keyboard->GetKeyboard();
    velocity = DEFAULT_VELOCITY;
    keys.setVelocity ((float) DEFAULT_VELOCITY / MAX_VELOCITY, false);

    octave = DEFAULT_OCTAVE;
    SetUpKeyMapping (0);
    SetOctave (DEFAULT_OCTAVE);

    velocitySlider.setValue ((double) DEFAULT_VELOCITY, juce::sendNotificationAsync);
    modSlider.setValue (0.0, juce::sendNotificationAsync);
    bendSlider.setValue (0.0, juce::sendNotificationAsync);

    SetSustain (false);

    keyStates.clearQuick();
    for (int i = 0; i < watchedKeys.size(); ++i)
        keyStates.add (false);

    EnsureKeyboardKeysAreVisible();
    repaint();
}

void MTK::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &velocitySlider)
    {
        const auto value = velocitySlider.getValue();
        velocity = (int) value;
        keyboard->GetKeyboard().setVelocity (juce::jlimit (0.0f, 1.0f, (float) value / MAX_VELOCITY), false);
        velocityAmountLabel.setText (juce::String (velocity), juce::dontSendNotification);
    }
    else if (slider == &bendSlider)
    {
        const auto value = juce::jlimit (-1.0f, 1.0f, (float) bendSlider.getValue());
        if (value != targetBend)
        {
            stopTimer();
            currentBend = targetBend = value;
            SendPitchBendMessage (value);
        }
    }
    else if (slider == &modSlider)
    {
        SendModulationMessage ((float) modSlider.getValue());
    }
}

void MTK::sliderDragEnded (juce::Slider* slider)
{
    // The bend springs back through the bend slider's own rule.
    if (slider == &bendSlider)
        bendSlider.setValue (0.0, juce::sendNotificationAsync);
}

//==============================================================================
bool MTK::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (suspended)
        return false;
    if (keyboard->GetKeyboard().keyPressed (key))
        return true;
    return watchedKeys.contains (key);
}

bool MTK::keyStateChanged (bool isKeyDown, juce::Component*)
{
    if (suspended)
        return false;
    if (keyboard->GetKeyboard().keyStateChanged (isKeyDown))
        return true;

    bool used = false;
    for (int i = watchedKeys.size(); --i >= 0;)
    {
        const auto down = watchedKeys.getReference (i).isCurrentlyDown();
        const auto recorded = i < keyStates.size() && keyStates.getUnchecked (i);
        if (recorded == down)
            continue;

        while (keyStates.size() <= i)
            keyStates.add (false);
        keyStates.set (i, down);
        used = true;
        OnWatchedKeyChanged (i, down);
    }
    return used;
}

void MTK::globalFocusChanged (juce::Component* focusedComponent)
{
    auto* root = GetRoot();
    if (root == nullptr || (focusedComponent != nullptr && (focusedComponent == root || root->isParentOf (focusedComponent))))
        return;
    ReleaseHeldKeys();
}

void MTK::ReleaseHeldKeys()
{
    keyboard->GetKeyboard().resetAnyKeysInUse();
    for (int i = keyStates.size(); --i >= 0;)
        if (keyStates.getUnchecked (i))
        {
            keyStates.set (i, false);
            OnWatchedKeyChanged (i, false);
        }
}

void MTK::OnWatchedKeyChanged (int index, bool isDown)
{
    if (index >= KEY_FIRST_BEND && index <= KEY_LAST_BEND)
    {
        const auto upwards = IsBendUpKey (watchedKeys.getReference (index).getKeyCode());
        SetBendTarget (isDown ? (upwards ? 1.0f : -1.0f) : 0.0f);
        return;
    }
    if (index == KEY_TAB)
    {
        if (! sustainLocked)
            SetSustain (isDown);
        return;
    }
    if (! isDown)
        return;

    if (index >= KEY_FIRST_DIGIT && index <= KEY_LAST_DIGIT)
        SendModulationMessage (DIGIT_MODULATION[index - KEY_FIRST_DIGIT]);
    else if (index == KEY_OCTAVE_DOWN || index == KEY_OCTAVE_UP)
        ChangeByOctave (index == KEY_OCTAVE_UP ? 1 : -1);
    else if (index == KEY_STEP_DOWN || index == KEY_STEP_UP)
        ChangeByStep (index == KEY_STEP_UP ? 1 : -1);
    else if (index == KEY_SHIFT_TAB)
    {
        auto& keys = keyboard->GetKeyboard();
        SetSustain (! keys.GetHoldNoteOffs());
        sustainLocked = keys.GetHoldNoteOffs();
    }
}

void MTK::SetBendTarget (float target)
{
    if (target == targetBend)
        return;
    stopTimer();
    targetBend = target;
    startTimer (BEND_INTERVAL_MS);
}

void MTK::timerCallback()
{
    const float steps[2] = { -BEND_STEP, BEND_STEP };
    currentBend = juce::jlimit (-1.0f, 1.0f, currentBend + steps[targetBend > currentBend ? 1 : 0]);
    if (std::abs (targetBend - currentBend) < BEND_STEP)
    {
        currentBend = targetBend;
        stopTimer();
    }
    SendPitchBendMessage (currentBend);
}
