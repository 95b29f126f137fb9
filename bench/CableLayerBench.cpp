// The cable layer with 200 cables: the cost of drawing a whole frame of it (goal: 60 fps), and the cost of one tick of
// the cable timers while nothing moves (the idle layer must stay far below a 60 fps frame budget).
//
// The frame is painted two ways with the same cables: into the software renderer, where each cable fills from the scan
// lines it kept, and, as the baseline, through a context the cables do not recognise, where every outline is
// scan-converted on each paint. Each way once with still cables and once with every cable changed since the last
// frame (stroked and scanned again), the worst case while cables move.
//
// Then the goal: the median of 41 frames with every cable changed, painted into the software renderer, must stay
// under 16 ms (60 fps). The program prints it; with --check it fails when the goal is missed.

#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "gui/KXContainer.h"
#include "patching/CableMgr.h"
#include "patching/KXJack.h"

#include "support/ForwardingContext.h"

#include "BenchArguments.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
constexpr int NUM_CABLES = 200;
constexpr int JACK_SIZE = 24;
constexpr double FRAME_BUDGET_SECONDS = 1.0 / 60.0;
constexpr double FRAME_GOAL_MS = 16.0;
constexpr int GOAL_FRAMES = 41;

/** An instance of the product with cables and a panel of 400 jacks joined in pairs by 200 cables. */
struct Patchbay
{
    Patchbay()
    {
        KxpluginAudioProcessor::Configuration().hasCables = true;
        processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
        auto& container = *processor->GetCore()->GetContainer();
        container.setSize (1200, 800);
        manager = CableMgr::Of (processor->GetCore());
        juce::Random random (42);
        for (int i = 0; i < NUM_CABLES; ++i)
        {
            auto* out = MakeJack (container, JACK_SIGNAL_PARTNER, random);
            auto* in = MakeJack (container, JACK_SIGNAL, random);
            manager->AddAndConnectCable (out->id, in->id, false);
        }
        // Let every curve settle at rest.
        for (int tick = 0; tick < 100; ++tick)
            manager->timerCallback (CableMgr::ANIMATION_TIMER);
    }

    ~Patchbay()
    {
        manager->DeleteAll();
        jacks.clear();
        processor.reset();
        KxpluginAudioProcessor::Configuration() = {};
    }

    KXJack* MakeJack (KXContainer& container, JackType type, juce::Random& random)
    {
        jacks.push_back (std::make_unique<KXJack> (processor->GetCore(), type));
        auto* jack = jacks.back().get();
        jack->SetName ("jack" + juce::String ((int) jacks.size()));
        container.AddKXComponent (jack);
        container.addAndMakeVisible (jack);
        jack->setBounds (random.nextInt (1200 - JACK_SIZE), random.nextInt (800 - JACK_SIZE), JACK_SIZE, JACK_SIZE);
        return jack;
    }

    std::unique_ptr<KxpluginAudioProcessor> processor;
    std::vector<std::unique_ptr<KXJack>> jacks;
    CableMgr* manager = nullptr;
};

std::unique_ptr<Patchbay> bay;

/** One frame of the cable layer into `frame`: with `allChanged` every cable is changed (stroked and scanned again)
    first. */
void PaintFrame (juce::Image& frame, bool viaPathFills, bool allChanged)
{
    auto& layer = bay->manager->GetCableLayer();
    if (allChanged)
        for (auto* cable : bay->manager->GetCables())
            cable->Update (false, true);
    frame.clear (frame.getBounds());
    juce::LowLevelGraphicsSoftwareRenderer renderer (frame);
    ForwardingContext forwarding (renderer);
    juce::Graphics g (viaPathFills ? static_cast<juce::LowLevelGraphicsContext&> (forwarding) : renderer);
    layer.paint (g);
}

void BM_CableLayer_Frame (benchmark::State& state)
{
    const bool viaPathFills = state.range (0) != 0;
    const bool allChanged = state.range (1) != 0;
    auto& layer = bay->manager->GetCableLayer();
    juce::Image frame (juce::Image::ARGB, layer.getWidth(), layer.getHeight(), true);
    for (auto _ : state)
        PaintFrame (frame, viaPathFills, allChanged);
    state.counters["fps"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
    state.counters["cables"] = NUM_CABLES;
}

void BM_CableLayer_IdleTick (benchmark::State& state)
{
    auto& manager = *bay->manager;
    for (auto _ : state)
    {
        manager.timerCallback (CableMgr::ANIMATION_TIMER);
        manager.timerCallback (CableMgr::DOT_TIMER);
        manager.timerCallback (CableMgr::SPAWN_TIMER);
    }
    state.counters["budgetShare"] = benchmark::Counter (FRAME_BUDGET_SECONDS,
                                                        benchmark::Counter::kIsIterationInvariantRate
                                                            | benchmark::Counter::kInvert);
}

BENCHMARK (BM_CableLayer_Frame)
    ->ArgNames ({ "pathFills", "allChanged" })
    ->Args ({ 0, 0 })
    ->Args ({ 1, 0 })
    ->Args ({ 0, 1 })
    ->Args ({ 1, 1 })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CableLayer_IdleTick)->Unit (benchmark::kMicrosecond);

/** The median time of a frame with every cable changed, in the software renderer, in milliseconds. */
double MedianChangedFrameMs()
{
    auto& layer = bay->manager->GetCableLayer();
    juce::Image frame (juce::Image::ARGB, layer.getWidth(), layer.getHeight(), true);
    std::vector<double> times;
    for (int i = 0; i < GOAL_FRAMES; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        PaintFrame (frame, false, true);
        times.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element (times.begin(), times.begin() + GOAL_FRAMES / 2, times.end());
    return times[GOAL_FRAMES / 2];
}
} // namespace

int main (int argc, char** argv)
{
    bool check = false;
    if (! InitialiseBenchmark (argc, argv, check))
        return 1;

    bool met = true;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        char pattern[] = "/tmp/plinkett-cables-XXXXXX";
        if (mkdtemp (pattern) == nullptr)
            return 1;
        setenv ("HOME", pattern, 1);
        bay = std::make_unique<Patchbay>();
        benchmark::RunSpecifiedBenchmarks();
        const double median = MedianChangedFrameMs();
        std::printf ("cable layer, %d cables all changing, software renderer: median frame %.2f ms (goal: under %.0f ms)\n",
                     NUM_CABLES, median, FRAME_GOAL_MS);
        met = median < FRAME_GOAL_MS;
        bay.reset();
        juce::File (pattern).deleteRecursively();
    }
    benchmark::Shutdown();
    return check && ! met ? 1 : 0;
}
