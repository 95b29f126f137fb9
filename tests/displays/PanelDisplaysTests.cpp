/*
 * These tests load the built module package into a real processor, render audio on a separate
 * thread and check that the module's own panel follows. Setup installs the package, creates and
 * prepares the processor and shows its panel in a test window. Each test finds displays by the
 * names the module gave them, renders blocks, and joins the thread before reading results. What
 * the displays show then advances as the test pumps messages, so those checks wait for a condition
 * instead of reading once. Rendering after the first block is also expected not to allocate.
 */
#include "DisplaysFixture.h"
#include "support/AllocationCounter.h"

#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "displays/KXAnalogVUMeter.h"
#include "displays/KXCanvas.h"
#include "displays/KXDigitalCounter.h"
#include "displays/KXEllipse.h"
#include "displays/KXLED.h"
#include "displays/KXLine.h"
#include "displays/KXRectangle.h"
#include "displays/KXSoundView.h"
#include "displays/KXVUMeter.h"
#include "editor/GuiManager.h"
#include "gui/KXContainer.h"
#include "prefs/KXPrefs.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <thread>

// The factory function a JUCE plugin defines for its wrapper. The caller owns the returned
// processor, which SetUp puts into a unique_ptr.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

/** An instance that loaded the module package the build made, rendering blocks on a thread of its own as a host's
    audio thread would: the module's displays follow its output and its notes. */
class PanelDisplays : public TempHome
{
protected:
    // Block length for prepareToPlay and for the rendered buffers; at 48 kHz one block lasts about
    // 10.7 ms.
    static constexpr int BLOCK = 512;
    static constexpr int NOTE = 64;

    void SetUp() override
    {
        TempHome::SetUp();
        // Has to come before the processor is created: the module is expected to be loaded right
        // after construction, as the check on mModule shows.
        ASSERT_TRUE (InstallBuiltPackage());
        processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
        ASSERT_NE (processor->GetCore()->mModule, nullptr);
        processor->prepareToPlay (48000.0, BLOCK);
        window.setBounds (0, 0, 700, 450);
        window.addAndMakeVisible (processor->GetCore()->GetGuiManager());
        processor->GetCore()->GetGuiManager()->setBounds (window.getLocalBounds());
        ShowOnTestDisplay (window);
    }

    void TearDown() override
    {
        // The panel belongs to the processor's core, not to the window, so it is taken out before
        // the processor is destroyed.
        window.removeChildComponent (processor->GetCore()->GetGuiManager());
        window.removeFromDesktop();
        processor.reset();
        // The preferences object must be gone once the processor is. The check asks without
        // creating one, as a normal get could bring it back.
        EXPECT_EQ (KXPrefs::getWithoutCreating(), nullptr);
        TempHome::TearDown();
    }

    // Answers null both for an unknown name and for a widget of another type, so one null check
    // covers presence and kind.
    template <typename Display>
    Display* Named (const char* name)
    {
        auto* container = processor->GetCore()->GetGuiManager()->GetContainer();
        return dynamic_cast<Display*> (container->GetKXComponentByName (name).get());
    }

    /** Renders `blocks` blocks on another thread, the first with a note-on; returns the allocations counted on that
        thread after its first block. */
    long RenderOnAudioThread (int blocks)
    {
        long allocations = -1;
        std::thread audio ([&] {
            juce::AudioBuffer<float> buffer (2, BLOCK);
            juce::MidiBuffer midi;
            // Reserves room up front so that adding the event does not have to grow the buffer.
            midi.ensureSize (1024);
            midi.addEvent (juce::MidiMessage::noteOn (1, NOTE, 0.8f), 0);
            processor->processBlock (buffer, midi);
            // Without this the note-on would be sent again with each block. No note-off follows,
            // so the note stays held for the remaining blocks.
            midi.clear();

            ScopedAllocationCount count;
            for (int i = 1; i < blocks; ++i)
            {
                // processBlock works in place, so the last output would otherwise be fed back in
                // as input.
                buffer.clear();
                processor->processBlock (buffer, midi);
            }
            allocations = count.Count();
        });
        audio.join();
        return allocations;
    }

    std::unique_ptr<KxpluginAudioProcessor> processor;
    juce::Component window;
};

// Runs without rendering a block, so it sees the panel just as the module built it.
TEST_F (PanelDisplays, TheModuleBuildsItsDisplays)
{
    EXPECT_NE (Named<KXAnalogVUMeter> ("levelNeedle"), nullptr);
    EXPECT_NE (Named<KXVUMeter> ("levelBar"), nullptr);
    EXPECT_NE (Named<KXLED> ("midiLamp"), nullptr);
    EXPECT_NE (Named<KXEllipse> ("midiBezel"), nullptr);
    EXPECT_NE (Named<KXRectangle> ("displayFrame"), nullptr);
    EXPECT_NE (Named<KXLine> ("scopeArrow"), nullptr);
    auto* digits = Named<KXDigitalCounter> ("noteDisplay");
    ASSERT_NE (digits, nullptr);
    EXPECT_EQ (digits->GetNumDigits(), 3);
    EXPECT_FALSE (digits->IsNumberMode()) << "dark until a note is played";
    auto* scope = Named<KXCanvas> ("scope");
    ASSERT_NE (scope, nullptr);
    EXPECT_TRUE (scope->IsHighDensity());
    EXPECT_EQ (scope->getBoundsInParent(), juce::Rectangle<int> (345, 250, 320, 56));
}

TEST_F (PanelDisplays, OutputLevelNoteAndMidiReachTheDisplaysWithoutAllocating)
{
    auto* needle = Named<KXAnalogVUMeter> ("levelNeedle");
    auto* bar = Named<KXVUMeter> ("levelBar");
    auto* led = Named<KXLED> ("midiLamp");
    auto* digits = Named<KXDigitalCounter> ("noteDisplay");
    auto* scope = Named<KXCanvas> ("scope");
    ASSERT_TRUE (needle != nullptr && bar != nullptr && led != nullptr && digits != nullptr && scope != nullptr);

    // Twenty blocks are about 213 ms of audio. The lamp and the digits are checked straight after
    // the join, before messages are pumped, since the lamp goes out again later.
    EXPECT_EQ (RenderOnAudioThread (20), 0) << "the module's display calls on the audio thread";
    EXPECT_EQ (led->GetValue(), 1.0) << "the note lit the lamp";
    EXPECT_EQ (digits->GetValue(), NOTE);
    EXPECT_TRUE (digits->IsNumberMode());

    // The meters' displayed values move while messages are handled, so the test waits for them to
    // pass 0.3 and does not expect a fixed level.
    EXPECT_TRUE (PumpMessagesUntil ([&] { return needle->GetDisplayedValue() > 0.3f && bar->GetDisplayedValue() > 0.3f; }));
    EXPECT_TRUE (PumpMessagesUntil ([&] { return led->GetValue() == 0.0; })) << "the blink ends";

    // The scope traces the output away from its middle line.
    const auto snapshot = scope->createComponentSnapshot (scope->getLocalBounds(), false);
    const juce::Colour trace (0xFF2FB5AD);
    int traced = 0;
    // Samples every fourth column. The middle row is left out because a flat trace of silence
    // would lie there, and the exact colour match leaves out blended edge pixels.
    for (int x = 0; x < snapshot.getWidth(); x += 4)
        for (int y = 0; y < snapshot.getHeight(); ++y)
            if (y != snapshot.getHeight() / 2 && snapshot.getPixelAt (x, y) == trace)
                ++traced;
    EXPECT_GT (traced, 20);
}

TEST_F (PanelDisplays, TheChimeLoadsFromTheResourcesAndPlaysOnAClick)
{
    auto* chime = Named<KXSoundView> ("chime");
    ASSERT_NE (chime, nullptr);
    EXPECT_TRUE (chime->isShowing());
    EXPECT_FALSE (chime->IsStereo());
    // 0.6 s at 44.1 kHz, read out at the host's 48 kHz.
    EXPECT_EQ (chime->NumSamples(), 28800);
    // The thumbnail is filled in the background, so the test waits for it; the null check covers
    // the time before it exists.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return chime->GetThumbnail() != nullptr && chime->GetThumbnail()->isFullyLoaded(); }));

    // Blocks without notes on a thread of their own: the peak of all, and the allocations after the first block.
    const auto render = [this] (int blocks) {
        float peak = 0.0f;
        long allocations = -1;
        std::thread audio ([&] {
            juce::AudioBuffer<float> buffer (2, BLOCK);
            juce::MidiBuffer midi;
            processor->processBlock (buffer, midi);
            // The first block's peak counts too, though its allocations do not, so a sound that
            // begins right away is not missed.
            peak = buffer.getMagnitude (0, BLOCK);
            ScopedAllocationCount count;
            for (int i = 1; i < blocks; ++i)
            {
                buffer.clear();
                processor->processBlock (buffer, midi);
                peak = juce::jmax (peak, buffer.getMagnitude (0, BLOCK));
            }
            allocations = count.Count();
        });
        audio.join();
        return std::make_pair (peak, allocations);
    };
    // Establishes silence before the click, so the peak measured later must come from the chime.
    EXPECT_EQ (render (4).first, 0.0f) << "silent until clicked";

    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> at (1.0f, 10.0f);
    // A hand-made left press inside the view, with no release: playback is expected to start on
    // the press itself.
    chime->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                        juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f,
                                        0.0f, 0.0f, 0.0f, chime, chime, now, at, now, 1, false));
    EXPECT_TRUE (chime->IsPlaying());
    EXPECT_TRUE (chime->ShowsPlaying());

    // 70 blocks of 512 are 35840 samples, more than the chime's 28800, so it runs out within this
    // call and the timer has something to stop.
    const auto [peak, allocations] = render (70);
    EXPECT_GT (peak, 0.05f);
    EXPECT_EQ (allocations, 0);

    // The module's timer stops the chime once it ran out and winds it back.
    EXPECT_TRUE (PumpMessagesUntil ([&] { return ! chime->IsPlaying(); }));
    // Each state is waited for separately, as the rewind and the picture may follow the stop in
    // later messages.
    EXPECT_TRUE (PumpMessagesUntil ([&] { return chime->CurrentOffset() == 0; }));
    EXPECT_TRUE (PumpMessagesUntil ([&] { return ! chime->ShowsPlaying(); }));
}
