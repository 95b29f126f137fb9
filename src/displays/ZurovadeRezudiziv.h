#pragma once

#include "core/KXBusyAnimation.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The animated scene over the empty panel: a gradient sky, a landscape below the horizon, a pulsing star field that
    turns while the user signs in, a grid of red lines running towards the viewer, and an emblem above the horizon.
    The editor shell creates and starts it (its layers are built when it is first painted or the user signs in); the
    container sizes it, drives it from the sign-in messages and deletes it once a module has loaded. Message
    thread. */
class ZurovadeRezudiziv : public KXBusyAnimation,
                          public juce::MultiTimer
{
public:
    static constexpr int TIMER_ID = 5000;
    static constexpr int TIMER_PERIOD_MS = 60;

    ZurovadeRezudiziv() = default;
    ~ZurovadeRezudiziv() override;

    /** Builds the four layers from their built-in SVG texts, replacing earlier ones; true when all four exist. */
    bool Init();

    /** Starts (or restarts) the animation timer. */
    void Start() { startTimer (mTimerId, mTimerPeriod); }

    /** Signing in sets the sign-in motion and starts the animation; a failed sign-in only stops the motion. */
    void OnSigningIn (bool signingIn) override;

    void timerCallback (int id) override;
    void paint (juce::Graphics& g) override;

    int mTimerId = TIMER_ID;
    int mTimerPeriod = TIMER_PERIOD_MS;
    bool mLayersReady = false;
    /** Set once Init has run: a paint builds the layers only if nothing has tried before. */
    bool mLayersTried = false;
    /** Set and cleared by the container on the store client's sign-in messages. */
    bool mSigningIn = false;

    std::unique_ptr<juce::Drawable> mBackground;
    std::unique_ptr<juce::Drawable> mLandscape;
    std::unique_ptr<juce::Drawable> mStars;
    std::unique_ptr<juce::Drawable> mEmblem;

    /** Spacing factor of the grid lines: 1.0 ... 1.25. */
    float mGridPhase = 1.0f;
    /** Ticks since the grid phase last returned to 1.0. */
    int mGridTicks = 0;
    juce::AffineTransform mStarsTransform;
    /** Grows by 0.03 per tick and is never wrapped. */
    float mPulsePhase = 0.0f;
    float mStarsOpacity = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZurovadeRezudiziv)
};
