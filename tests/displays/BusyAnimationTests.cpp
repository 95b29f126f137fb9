/*
 * Tests the busy animation at two levels. The first fixture owns the bare component and calls its
 * timer callback directly, so a test knows exactly how many ticks have passed without waiting. The
 * second starts a whole plug-in instance and sends action messages to its container, to see when
 * the container shows, starts and rebuilds the animation. Both read and set the animation's
 * members directly. Phases carry over from tick to tick, so the expected numbers depend on all
 * ticks made earlier in the same test.
 */
#include "core/base/MessageConstants.h"
#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "displays/ZurovadeRezudiziv.h"
#include "editor/GuiManager.h"
#include "gui/KXContainer.h"
#include "prefs/KXPrefs.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
class BusyAnimation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps gtest from running the test body, which uses the layers.
        ASSERT_TRUE (animation.Init());
        animation.setSize (400, 100);
    }

    void Tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            animation.timerCallback (ZurovadeRezudiziv::TIMER_ID);
    }

    juce::Image Paint (int w, int h)
    {
        animation.setSize (w, h);
        // The image is at least 1 x 1 even when the component has no width or height. It starts
        // out transparent, so alpha 0 marks a pixel that the paint did not touch.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true);
        juce::Graphics g (image);
        animation.paint (g);
        return image;
    }

    // Declared before the animation, so JUCE is initialised before the component is built and shut
    // down only after it is destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    ZurovadeRezudiziv animation;
};
} // namespace

TEST_F (BusyAnimation, InitBuildsAllFourLayers)
{
    EXPECT_TRUE (animation.mLayersReady);
    for (auto* layer : { animation.mBackground.get(), animation.mLandscape.get(), animation.mStars.get(),
                         animation.mEmblem.get() })
        EXPECT_NE (layer, nullptr);
    EXPECT_TRUE (animation.Init()) << "building again replaces the layers";
}

TEST_F (BusyAnimation, GridPhaseCyclesEverySixthTickOnlyWhileSigningIn)
{
    // Idle ticks move neither the phase nor the tick count, so the cycle below starts from its
    // beginning.
    Tick (3);
    EXPECT_FLOAT_EQ (animation.mGridPhase, 1.0f);
    EXPECT_EQ (animation.mGridTicks, 0);

    animation.mSigningIn = true;
    // Five steps of 0.05, then back to 1.0 on the sixth tick. Two rounds show that the count
    // starts over as well.
    const float expected[] = { 1.05f, 1.10f, 1.15f, 1.20f, 1.25f, 1.0f, 1.05f, 1.10f, 1.15f, 1.20f, 1.25f, 1.0f };
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        Tick();
        // Repeated float additions gather rounding errors, hence the tolerance.
        EXPECT_NEAR (animation.mGridPhase, expected[i], 1e-5f) << "tick " << i + 1;
    }

    animation.mSigningIn = false;
    // The twelfth tick left the phase at 1.0, so two more ticks would show 1.10 if the cycle were
    // still running.
    Tick (2);
    EXPECT_FLOAT_EQ (animation.mGridPhase, 1.0f) << "the grid rests once signing in stops";
}

TEST_F (BusyAnimation, StarsTurnOnlyWhileSigningInAndAreStretchedToTheWidth)
{
    Tick();
    const auto idle = animation.mStarsTransform;
    EXPECT_FLOAT_EQ (idle.mat01, 0.0f);
    EXPECT_FLOAT_EQ (idle.mat10, 0.0f);
    EXPECT_FLOAT_EQ (idle.mat11, 1.0f);
    // mat00 is the horizontal scale, the component's width over the drawing's own width. The
    // height is not scaled, as mat11 shows.
    EXPECT_FLOAT_EQ (idle.mat00, 400.0f / animation.mStars->getDrawableBounds().getWidth());

    animation.mSigningIn = true;
    Tick();
    // A rotation shows in the two off-diagonal terms, which are 0 for a plain stretch.
    EXPECT_NE (animation.mStarsTransform.mat01, 0.0f);
    EXPECT_NE (animation.mStarsTransform.mat10, 0.0f);
}

TEST_F (BusyAnimation, PulseGrowsAndLimitsTheStarsOpacity)
{
    Tick();
    EXPECT_FLOAT_EQ (animation.mPulsePhase, 0.03f);
    EXPECT_FLOAT_EQ (animation.mStarsOpacity, 0.2f) << "the sine of 0.03 is below the lower limit";

    // 52 ticks of 0.03 make 1.56, just short of the quarter turn at about 1.571, where the sine is
    // close to 1.
    Tick (51); // near a quarter turn
    EXPECT_GT (animation.mStarsOpacity, 0.99f);

    for (int i = 0; i < 400; ++i)
    {
        Tick();
        ASSERT_GE (animation.mStarsOpacity, 0.2f);
        ASSERT_LE (animation.mStarsOpacity, 1.0f);
    }
    // The ticks so far are 1 + 51 + 400 = 452, so the phase is about 13.56. The tolerance allows
    // for rounding over that many additions.
    EXPECT_NEAR (animation.mPulsePhase, 0.03f * 452, 1e-2f) << "the phase is never wrapped";
    // A true sine of 13.56 would be about 0.84, so an opacity of exactly 1 shows both the
    // approximation running off and the upper limit holding it.
    EXPECT_FLOAT_EQ (animation.mStarsOpacity, 1.0f) << "past its range the approximation stays above 1";
}

TEST_F (BusyAnimation, OtherTimerIdsAreIgnored)
{
    animation.mSigningIn = true;
    animation.timerCallback (ZurovadeRezudiziv::TIMER_ID + 1);
    // These are the starting values. Signing in is on, so a tick with the right id would have
    // changed the phases.
    EXPECT_FLOAT_EQ (animation.mPulsePhase, 0.0f);
    EXPECT_FLOAT_EQ (animation.mGridPhase, 1.0f);
    EXPECT_FLOAT_EQ (animation.mStarsOpacity, 1.0f);
}

TEST_F (BusyAnimation, PaintDrawsTheHorizonAndRedderGridLinesBelowIt)
{
    const auto image = Paint (400, 100);
    const auto darkred = juce::Colours::darkred;
    for (int x : { 5, 394 }) // either side of the emblem
    {
        // The horizon lies at half the height, 100 / 2 = 50.
        EXPECT_EQ (image.getPixelAt (x, 50).getARGB(), darkred.getARGB()) << "horizon at x " << x;
        EXPECT_NE (image.getPixelAt (x, 10).getARGB(), darkred.getARGB());
    }
    // Lines lie 1.5, 3, 4.5 ... apart: the fifth at 72.5 is blended almost halfway to red.
    const auto fifth = image.getPixelAt (5, 72);
    // The gaps add up from the horizon: 50 + 1.5 + 3 + 4.5 + 6 + 7.5 = 72.5, which falls in row
    // 72. Dark red has no green, so blending towards red raises the red part alone.
    EXPECT_GT (fifth.getRed(), darkred.getRed());
    EXPECT_EQ (fifth.getGreen(), 0);
}

TEST_F (BusyAnimation, PaintDrawsNothingWithoutLayersAndCopesWithNoHeight)
{
    // Layers that were tried and are missing: nothing is drawn, and the paint does not try again.
    ZurovadeRezudiziv bare;
    bare.mLayersTried = true;
    bare.setSize (100, 50);
    juce::Image image (juce::Image::ARGB, 100, 50, true);
    {
        juce::Graphics g (image);
        bare.paint (g);
    }
    // Row 25 is where the horizon of a component 50 high would be.
    EXPECT_EQ (image.getPixelAt (5, 25).getAlpha(), 0);
    EXPECT_FALSE (bare.mLayersReady);

    // No height: no horizon at y 0 (beside the emblem, which still reaches into the row).
    const auto flat = Paint (800, 0);
    EXPECT_EQ (flat.getPixelAt (5, 0).getAlpha(), 0);
}

//==============================================================================
/** A whole instance: the GUI manager makes the animation and the container drives it. */
class ContainerBusyAnimation : public TempHome
{
protected:
    void TearDown() override
    {
        // The instance goes first, for the check below expects the preferences to be gone with it.
        // getWithoutCreating is used because asking in the usual way would make them anew.
        processor.reset();
        EXPECT_EQ (KXPrefs::getWithoutCreating(), nullptr);
        TempHome::TearDown();
    }

    KXContainer& Start()
    {
        // The caller owns what createPluginFilter returns, so the unique_ptr takes it over. The
        // container returned below belongs to this instance and must not be used after TearDown.
        processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
        return *processor->GetCore()->GetGuiManager()->GetContainer();
    }

    std::unique_ptr<KxpluginAudioProcessor> processor;
};

TEST_F (ContainerBusyAnimation, ShowsOverTheEmptyPanelAndFollowsSignIn)
{
    auto& container = Start();
    ASSERT_EQ (processor->GetCore()->mModule, nullptr);
    auto* animation = dynamic_cast<ZurovadeRezudiziv*> (container.mBusyAnimation.get());
    ASSERT_NE (animation, nullptr);
    EXPECT_EQ (animation->getParentComponent(), &container);
    // JUCE draws children in index order, so the last one lies in front of the others.
    EXPECT_EQ (container.getIndexOfChildComponent (animation), container.getNumChildComponents() - 1);
    EXPECT_TRUE (animation->isVisible());
    EXPECT_TRUE (animation->isTimerRunning (ZurovadeRezudiziv::TIMER_ID));
    EXPECT_EQ (animation->getTimerInterval (ZurovadeRezudiziv::TIMER_ID), ZurovadeRezudiziv::TIMER_PERIOD_MS);

    container.setSize (900, 600);
    EXPECT_EQ (animation->getWidth(), 900);
    EXPECT_EQ (animation->getHeight(), 600);

    // The layers are built when the scene is first painted, not before.
    EXPECT_FALSE (animation->mLayersReady);
    // Taking the snapshot paints the container and its children, and that first paint builds the
    // layers.
    const auto frame = container.createComponentSnapshot (container.getLocalBounds());
    EXPECT_TRUE (animation->mLayersReady);
    EXPECT_NE (frame.getPixelAt (450, 10), frame.getPixelAt (450, 590)) << "the sky above, the landscape below";

    container.actionListenerCallback (CW_RESULT_LOGIN_FAILED);
    EXPECT_FALSE (animation->mSigningIn);
    EXPECT_TRUE (animation->isTimerRunning (ZurovadeRezudiziv::TIMER_ID));

    for (const auto& message : { CW_LOGGING_IN, CW_CHECKING_LOGIN })
    {
        // The failure message clears the flag and the timer is stopped by hand, so each message
        // has to set both itself and cannot pass on what the one before it left behind.
        container.actionListenerCallback (CW_RESULT_LOGIN_FAILED);
        animation->stopTimer (ZurovadeRezudiziv::TIMER_ID);
        container.actionListenerCallback (message);
        EXPECT_TRUE (animation->mSigningIn) << message;
        EXPECT_TRUE (animation->isTimerRunning (ZurovadeRezudiziv::TIMER_ID)) << message;
    }

    container.actionListenerCallback (CW_RESULT_LOGIN_FAILED);
    EXPECT_FALSE (animation->mSigningIn);
    EXPECT_TRUE (animation->isTimerRunning (ZurovadeRezudiziv::TIMER_ID)) << "the animation runs on";
}

TEST_F (ContainerBusyAnimation, SignInBuildsLayersThatAreNotReadyYet)
{
    auto& container = Start();
    auto* animation = dynamic_cast<ZurovadeRezudiziv*> (container.mBusyAnimation.get());
    ASSERT_NE (animation, nullptr);
    animation->stopTimer (ZurovadeRezudiziv::TIMER_ID);
    // The state is set by hand to one with a layer missing and the timer stopped. The sign-in
    // message alone has to put both right.
    animation->mBackground.reset();
    animation->mLayersReady = false;

    container.actionListenerCallback (CW_LOGGING_IN);
    EXPECT_TRUE (animation->mLayersReady);
    EXPECT_NE (animation->mBackground, nullptr);
    EXPECT_TRUE (animation->isTimerRunning (ZurovadeRezudiziv::TIMER_ID));
}

TEST_F (ContainerBusyAnimation, IsGoneOnceTheModuleHasLoaded)
{
    // Installed before Start, because the module is expected to be there as soon as the instance
    // is made.
    ASSERT_TRUE (InstallBuiltPackage());
    auto& container = Start();
    ASSERT_NE (processor->GetCore()->mModule, nullptr);
    EXPECT_EQ (container.mBusyAnimation, nullptr);
    container.actionListenerCallback (CW_LOGGING_IN); // nothing left to drive
}
