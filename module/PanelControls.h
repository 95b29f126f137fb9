#pragma once

#include "KXHost.h"
#include "ModuleComponent.h"
#include "SynthVoice.h"

#include <array>
#include <atomic>
#include <functional>

/** One of each control family on the panel, each driving a sound setting of the voices: the slider the saw/sine
    balance, the switch the octave, the toggle the sine, the radio group the attack, the push button a momentary
    mute and the scroll bar the release. Made when the module starts, freed when it goes; the host calls the
    records on the message thread and the voices read the settings on the audio thread. */
class PanelControls
{
public:
    static constexpr double TONE_DEFAULT = 0.7;
    static constexpr int OCTAVE_POSITIONS = 3;
    static constexpr std::array<float, 3> ATTACK_SECONDS { 0.005f, 0.08f, 0.4f };
    static constexpr int RELEASE_RANGE = 100;
    /** The release at the middle of the scroll range; each quarter of the range doubles or halves it. */
    static constexpr float RELEASE_MIDDLE = 0.3f;

    explicit PanelControls (KXHost& host);
    ~PanelControls();

    /** Places the controls and hands every voice the shared settings. Message thread. */
    template <size_t N>
    void Create (std::array<SynthVoice, N>& voices)
    {
        for (auto& voice : voices)
            voice.SetSettings (&settings);
        Create();
    }

    const VoiceSettings& GetSettings() const { return settings; }
    VoiceSettings& GetSettings() { return settings; }

    /** The value text of the tone slider ("0.70"), or null for another record. Message thread; the text stays valid
        until the next call. */
    const char* ValueText (const ModuleComponent* record);

    /** A value the user typed for the tone slider: limited to 0..1, taken and shown, and reported to host
        automation. False for another record. Message thread. */
    bool TakeTypedValue (const ModuleComponent* record, double value);

    /** The release time for a scroll position of 0..RELEASE_RANGE (limited to it). */
    static float ReleaseFor (int position);

private:
    void Create();

    /** A record of any family whose value changes and events go to one function each. The host may report values
        from its automation thread and from the message thread. */
    template <typename Base>
    class Hook : public Base
    {
    public:
        Hook (const char* name, const char* displayName);
        void ValueChanged (int, bool, bool, double value) override
        {
            lastValue = value;
            if (onValue)
                onValue (value);
        }
        double GetCurrentValue() override { return lastValue.load(); }
        void OnEvent (int code, int a, int, int, double, void*) override
        {
            if (onEvent)
                onEvent (code, a);
        }

        std::function<void (double)> onValue;
        std::function<void (int, int)> onEvent;
        std::atomic<double> lastValue { 0.0 };
    };

    KXHandle Keep (KXHandle handle, int x, int y, int width, int height, const char* skin);

    KXHost& host;
    VoiceSettings settings;
    Hook<ModuleSlider> tone { "tone", "Tone" };
    Hook<ModuleSwitch> octave { "octave", "Octave" };
    Hook<ModuleToggle> sine { "sine", "Sine" };
    std::array<Hook<ModuleToggle>, 3> attack { Hook<ModuleToggle> { "attack_fast", "Attack fast" },
                                               Hook<ModuleToggle> { "attack_medium", "Attack medium" },
                                               Hook<ModuleToggle> { "attack_slow", "Attack slow" } };
    Hook<ModuleButton> mute { "mute", "Mute" };
    Hook<ModuleScrollbar> release { "release", "Release" };
    std::array<KXHandle, 9> handles {};
    int made = 0;
    KXHandle toneHandle = 0;
    std::array<char, 32> valueText {};
};
