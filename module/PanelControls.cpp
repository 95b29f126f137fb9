/*
 * Builds the panel's controls through the host and turns what they report into the shared voice
 * settings. Each record gets its callback and starting value first, then goes to the host, and the
 * returned handle is placed, skinned and recorded for the destructor. From then on a host call to
 * a record runs its callback, which converts the control's value and writes one field of the
 * settings. Typed tone values take the same path, so they obey the same limits.
 */
#include "PanelControls.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr int ROW_Y = 150;
constexpr int TONE_X = 24, TONE_WIDTH = 28, TONE_HEIGHT = 120;
constexpr int OCTAVE_X = 80, SWITCH_SIZE = 48;
constexpr int TOGGLE_X = 150, TOGGLE_WIDTH = 56, TOGGLE_HEIGHT = 24, TOGGLE_GAP = 30;
constexpr int MUTE_X = 230;
constexpr int RELEASE_X = 24, RELEASE_Y = 300, RELEASE_WIDTH = 240, RELEASE_HEIGHT = 12, RELEASE_THUMB = 10;
// Nonzero, unlike the 0 passed for the lone sine toggle, so the attack toggles share a group.
constexpr long ATTACK_GROUP = 1;
constexpr int RELEASE_DEFAULT = 50;

void CopyName (char (&field)[ModuleComponent::NAME_BYTES], const char* text)
{
    std::strncpy (field, text, ModuleComponent::NAME_BYTES - 1);
    // strncpy writes no terminator when the text fills the space, so the last byte is set here.
    field[ModuleComponent::NAME_BYTES - 1] = 0;
}
} // namespace

template <typename Base>
PanelControls::Hook<Base>::Hook (const char* recordName, const char* recordDisplayName)
{
    CopyName (this->name, recordName);
    CopyName (this->displayName, recordDisplayName);
}

PanelControls::PanelControls (KXHost& h)
    : host (h)
{
}

PanelControls::~PanelControls()
{
    // The host must not call a record of a module that has gone.
    for (int i = 0; i < made; ++i)
        host.ModuleComponent_FreeComponent (handles[(size_t) i]);
}

float PanelControls::ReleaseFor (int position)
{
    const auto limited = position < 0 ? 0 : (position > RELEASE_RANGE ? RELEASE_RANGE : position);
    // Exponential around the middle: position 0 gives 0.3 * 2^-2 = 0.075, 50 gives 0.3, 75 gives
    // 0.6 and 100 gives 1.2.
    return RELEASE_MIDDLE * std::pow (2.0f, (float) (limited - RELEASE_RANGE / 2) / (float) (RELEASE_RANGE / 4));
}

const char* PanelControls::ValueText (const ModuleComponent* record)
{
    if (record != &tone)
        return nullptr;
    std::snprintf (valueText.data(), valueText.size(), "%.2f", tone.lastValue.load());
    return valueText.data();
}

bool PanelControls::TakeTypedValue (const ModuleComponent* record, double value)
{
    if (record != &tone)
        return false;
    const double limited = value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
    // Called directly, so the setting changes even when the host made no slider.
    tone.ValueChanged (0, true, false, limited);
    if (toneHandle != 0)
        host.ModuleComponent_UpdateGUIValue (toneHandle, limited, true);
    return true;
}

KXHandle PanelControls::Keep (KXHandle handle, int x, int y, int width, int height, const char* skin)
{
    if (handle == 0)
        return 0;
    // Failed controls are never stored, so the first `made` entries are all live handles.
    handles[(size_t) made++] = handle;
    host.ModuleComponent_SetSize (handle, width, height);
    host.ModuleComponent_SetPosition (handle, x, y);
    if (skin != nullptr)
        host.ModuleComponent_SetSkin (handle, skin);
    return handle;
}

void PanelControls::Create()
{
    // A full run stores eight handles in an array of nine, so a second run would write past its
    // end.
    if (made != 0)
        return;

    tone.onValue = [this] (double v) { settings.sawMix = v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); };
    tone.lastValue = TONE_DEFAULT;
    toneHandle = Keep (host.ModuleSlider_CreateSliderGUIObject (&tone, true, 0.0, 1.0, TONE_DEFAULT, 0), TONE_X, ROW_Y,
                       TONE_WIDTH, TONE_HEIGHT, "plinkett-slider");

    octave.onValue = [this] (double v) {
        const auto position = v < 0.0 ? 0.0 : (v > OCTAVE_POSITIONS - 1 ? OCTAVE_POSITIONS - 1 : v);
        // Positions 0, 1 and 2 give ratios 0.5, 1 and 2, so the default of 1 leaves the pitch
        // unchanged.
        settings.pitchRatio = std::pow (2.0f, (float) position - 1.0f);
    };
    octave.lastValue = 1.0;
    Keep (host.ModuleSwitch_CreateSwitchGUIObject (&octave, 1), OCTAVE_X, ROW_Y, SWITCH_SIZE, SWITCH_SIZE,
          "plinkett-switch");

    sine.onValue = [this] (double v) { settings.sineOn = v >= 0.5; };
    sine.lastValue = 1.0;
    Keep (host.ModuleToggle_CreateToggleGUIObject (&sine, true, 0), TOGGLE_X, ROW_Y, TOGGLE_WIDTH, TOGGLE_HEIGHT,
          "plinkett-toggle");

    for (size_t i = 0; i < attack.size(); ++i)
    {
        attack[i].onValue = [this, i] (double v) {
            // Only the toggle switching on writes its time; the one switching off is ignored, so
            // the order of the two reports doesn't matter.
            if (v >= 0.5)
                settings.attackSeconds = ATTACK_SECONDS[i];
        };
        attack[i].lastValue = i == 0 ? 1.0 : 0.0;
        Keep (host.ModuleToggle_CreateToggleGUIObject (&attack[i], i == 0, ATTACK_GROUP), TOGGLE_X,
              ROW_Y + TOGGLE_GAP * (int) (i + 1), TOGGLE_WIDTH, TOGGLE_HEIGHT, "plinkett-toggle");
    }

    mute.onValue = [this] (double v) { settings.muted = v >= 0.5; };
    Keep (host.ModuleButton_CreateButtonGUIObject (&mute), MUTE_X, ROW_Y, TOGGLE_WIDTH, TOGGLE_HEIGHT,
          "plinkett-button");

    release.onEvent = [this] (int code, int position) {
        if (code == 18)
            settings.releaseSeconds = ReleaseFor (position);
    };
    // Set directly, so the release matches the starting position even if no scroll event arrives.
    settings.releaseSeconds = ReleaseFor (RELEASE_DEFAULT);
    const auto bar = Keep (host.ModuleScrollbar_CreateScrollbarGUIObject (&release, false, true), RELEASE_X,
                           RELEASE_Y, RELEASE_WIDTH, RELEASE_HEIGHT, nullptr);
    if (bar != 0)
    {
        // The thumb's length is added to the range: a thumb starting at 100 ends at 110, so every
        // release position stays reachable.
        host.ModuleScrollbar_SetRange (bar, 0, RELEASE_RANGE + RELEASE_THUMB);
        host.ModuleScrollbar_SetThumbSize (bar, RELEASE_THUMB);
        host.ModuleScrollbar_ScrollTo (bar, RELEASE_DEFAULT);
    }

    // Host automation for each value control, after the knob's index.
    int index = 1;
    // Indices follow creation order from 1, and a control that failed leaves no gap: the later
    // ones move down by one. Reordering the creation above therefore changes which index drives
    // which control.
    for (int i = 0; i < made; ++i)
        if (handles[(size_t) i] != bar)
            host.ModuleComponent_SetControllerID (handles[(size_t) i], index++);
}
