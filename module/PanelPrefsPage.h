#pragma once

#include "KXHost.h"
#include "PrefPage.h"

#include <array>
#include <atomic>

/** The module's page in the host's preferences window, "Plinkett": how notes are played. The page describes its
    widgets as plain records; the host shows copies of them and hands the user's changes back by name, and the
    records' change callbacks then apply them here. Built and changed on the message thread; the playing settings
    are read on the audio thread. */
class PanelPrefsPage final : public PrefPage
{
public:
    static constexpr int NUM_VOICE_CHOICES = 3;
    static constexpr int PAGE_WIDTH = 420;
    static constexpr int PAGE_HEIGHT = 200;

    /** Widget positions in the page's list. */
    enum Widget
    {
        SENSITIVE_TOGGLE = 0,
        FIXED_TOGGLE,
        FIXED_LEVEL_LABEL,
        FIXED_LEVEL,
        VOICES,
        NUM_WIDGETS
    };

    explicit PanelPrefsPage (KXHost& host);

    const char* PrefsPageText() override { return "Plinkett"; }
    const void* GetIconData (TPrefsIconState state) override;
    int GetIconDataSize (TPrefsIconState state) override;
    int GetNumPrefWidgets() override { return NUM_WIDGETS; }
    ModulePrefWidget* GetPrefWidget (int index) override;
    int GetPrefPageWidth() override { return PAGE_WIDTH; }
    int GetPrefPageHeight() override { return PAGE_HEIGHT; }

    /** The velocity a note plays with: its own, or the fixed level. Audio thread. */
    float VelocityFor (float played) const;
    /** How many voices notes may use. Audio thread. */
    int VoiceLimit() const { return voiceLimit.load(); }

private:
    static void OnWidgetChanged (ModulePrefWidget& widget, void* context);
    void Log (const char* what, const char* state);

    KXHost& host;
    std::array<ModulePrefWidget, NUM_WIDGETS> widgets;
    std::atomic<bool> velocitySensitive { true };
    std::atomic<float> fixedVelocity { 0.8f };
    std::atomic<int> voiceLimit { 16 };
};
