/*
 * Describes a preferences page as a list of widget records and turns the user's changes into
 * settings for playing. The constructor fills the records so that they agree with the starting
 * values of the atomics, and the host fetches them one by one through GetPrefWidget(). Each
 * record's callback leads to OnWidgetChanged(), which copies the changed state into an atomic and
 * logs it. VelocityFor() and VoiceLimit() then read the atomics while notes play.
 */
#include "PanelPrefsPage.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr int VELOCITY_RADIO_GROUP = 1;
constexpr int VOICE_CHOICES[PanelPrefsPage::NUM_VOICE_CHOICES] = { 4, 8, 16 };
constexpr double MIN_FIXED_LEVEL = 0.1, MAX_FIXED_LEVEL = 1.0, FIXED_LEVEL_STEP = 0.05;
constexpr uint32_t LABEL_TEXT_COLOUR = 0xffd0d0d0;
constexpr uint32_t LEVEL_THUMB_COLOUR = 0xffa188b9;

constexpr const char* NORMAL_ICON =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 29 29' width='29' height='29'>"
    "<circle cx='14.5' cy='14.5' r='11.5' fill='#79797a'/>"
    "<path d='M8 19V10M12 19V8M16 19V12M20 19V9' stroke='#282828' stroke-width='2.2' stroke-linecap='round'/></svg>";
constexpr const char* OVER_ICON =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 29 29' width='29' height='29'>"
    "<circle cx='14.5' cy='14.5' r='11.5' fill='#a188b9'/>"
    "<path d='M8 19V10M12 19V8M16 19V12M20 19V9' stroke='#282828' stroke-width='2.2' stroke-linecap='round'/></svg>";
} // namespace

PanelPrefsPage::PanelPrefsPage (KXHost& hostToUse) : host (hostToUse)
{
    // Every record carries a pointer back to this page, so the page must stay at its address while
    // the records are in use.
    for (auto& widget : widgets)
    {
        widget.onChange = &PanelPrefsPage::OnWidgetChanged;
        widget.context = this;
    }

    auto& sensitive = widgets[SENSITIVE_TOGGLE];
    sensitive.kind = PREF_TOGGLE_BUTTON;
    sensitive.SetName ("Velocity Sensitive");
    sensitive.SetText ("Velocity Sensitive");
    sensitive.SetBounds (16, 16, 180, 24);
    sensitive.radioGroupId = VELOCITY_RADIO_GROUP;
    // Starts switched on to match velocitySensitive, which starts as true.
    sensitive.toggleState = 1;

    auto& fixed = widgets[FIXED_TOGGLE];
    fixed.kind = PREF_TOGGLE_BUTTON;
    fixed.SetName ("Fixed Velocity");
    fixed.SetText ("Fixed Velocity");
    fixed.SetBounds (200, 16, 180, 24);
    fixed.radioGroupId = VELOCITY_RADIO_GROUP;

    auto& levelLabel = widgets[FIXED_LEVEL_LABEL];
    levelLabel.kind = PREF_LABEL;
    levelLabel.SetName ("Fixed Level Label");
    levelLabel.SetText ("Fixed Level:");
    levelLabel.SetBounds (16, 56, 100, 24);
    levelLabel.SetColour (PREF_COLOUR_TEXT, LABEL_TEXT_COLOUR);

    auto& level = widgets[FIXED_LEVEL];
    level.kind = PREF_SLIDER;
    level.SetName ("Fixed Level");
    level.SetBounds (120, 56, 260, 24);
    level.minimum = MIN_FIXED_LEVEL;
    level.maximum = MAX_FIXED_LEVEL;
    level.interval = FIXED_LEVEL_STEP;
    // Taken from the setting itself, so the slider and the velocity in use start out equal.
    level.value = fixedVelocity.load();
    level.SetColour (PREF_COLOUR_THUMB, LEVEL_THUMB_COLOUR);
    std::strcpy (level.helpText, "The velocity every note plays with while velocity is fixed");

    auto& voices = widgets[VOICES];
    voices.kind = PREF_COMBO_BOX;
    voices.SetName ("Voices");
    voices.SetBounds (16, 96, 180, 24);
    for (int i = 0; i < NUM_VOICE_CHOICES; ++i)
    {
        char text[ModulePrefWidget::ITEM_BYTES];
        std::snprintf (text, sizeof (text), "%d voices", VOICE_CHOICES[i]);
        // Ids count from 1 while the table counts from 0: 4 voices is id 1, 8 is id 2 and 16 is id
        // 3. OnWidgetChanged() takes the 1 off again.
        voices.AddItem (text, i + 1);
    }
    // The last id, 3, stands for 16 voices and must agree with the initial voiceLimit.
    voices.selectedId = NUM_VOICE_CHOICES;
}

ModulePrefWidget* PanelPrefsPage::GetPrefWidget (int index)
{
    // An index outside the list gives null. The record remains the page's own, and
    // OnWidgetChanged() tells widgets apart by these addresses.
    return index >= 0 && index < NUM_WIDGETS ? &widgets[(size_t) index] : nullptr;
}

const void* PanelPrefsPage::GetIconData (TPrefsIconState state)
{
    // Every state other than the normal one shares the second icon.
    return state == PREFS_ICON_NORMAL ? NORMAL_ICON : OVER_ICON;
}

int PanelPrefsPage::GetIconDataSize (TPrefsIconState state)
{
    // Must choose by the same test as GetIconData(), or the size would belong to the other icon.
    // The terminator is not counted.
    return (int) std::strlen (state == PREFS_ICON_NORMAL ? NORMAL_ICON : OVER_ICON);
}

float PanelPrefsPage::VelocityFor (float played) const
{
    // With a fixed level of 0.8, a note played at 0.3 sounds at 0.8; in sensitive mode it keeps
    // its 0.3.
    return velocitySensitive ? played : fixedVelocity.load();
}

void PanelPrefsPage::OnWidgetChanged (ModulePrefWidget& widget, void* context)
{
    // The callback is static, so the page comes in through the context pointer set in the
    // constructor.
    auto& page = *static_cast<PanelPrefsPage*> (context);
    char state[32] = {};
    if (widget.kind == PREF_TOGGLE_BUTTON)
    {
        // Whichever toggle changed, the sensitive one decides, so the pair cannot give two
        // answers. The log line names the toggle that changed.
        page.velocitySensitive = page.widgets[SENSITIVE_TOGGLE].toggleState != 0;
        std::snprintf (state, sizeof (state), "%s", widget.toggleState != 0 ? "on" : "off");
    }
    else if (&widget == &page.widgets[FIXED_LEVEL])
    {
        page.fixedVelocity = (float) widget.value;
        std::snprintf (state, sizeof (state), "%.2f", widget.value);
    }
    else if (&widget == &page.widgets[VOICES])
    {
        // Id 2 gives VOICE_CHOICES[1], so 8 voices. An id outside 1..3 leaves the limit as it was,
        // and the log shows the limit in force.
        if (widget.selectedId >= 1 && widget.selectedId <= NUM_VOICE_CHOICES)
            page.voiceLimit = VOICE_CHOICES[widget.selectedId - 1];
        std::snprintf (state, sizeof (state), "%d", page.voiceLimit.load());
    }
    page.Log (widget.name, state);
}

void PanelPrefsPage::Log (const char* what, const char* state)
{
    char line[160];
    std::snprintf (line, sizeof (line), "Plinkett module: preference %s %s", what, state);
    host.KXModule_GetExtendedValue (EXTENDED_LOG_TEXT, 0.0, 0.0, 0.0, 0, 0, 0, line, nullptr, nullptr, nullptr, nullptr);
}
