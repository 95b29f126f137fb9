#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace juce
{
class Component;
}

/** Gives each test a fresh, empty home folder, set before any process-wide object reads a path.
    Process-wide objects cache paths, so every test must have released them by TearDown. */
class TempHome : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** The maker's folder in the temporary home (~/.config/BriselAudio). */
    juce::File MakerFolder() const;
    /** The product folder below the maker's folder. */
    juce::File ProductFolder() const;

    /** Copies the built module package to where the catalog looks for it; false when that fails. */
    bool InstallBuiltPackage() const;
    /** Copies the module's built factory presets into the product's "Factory Presets" folder. */
    bool InstallFactoryPresets() const;

    juce::File home;

private:
    juce::String savedHome;
};

/** Deletes the store client (first: its thread may log into the usage log) and the preferences, whatever their
    counts, as the last core would. */
void ReleaseStoreClientAndPrefs();

/** How long a test waits for an event it expects. A wait ends as soon as its event arrives, so this only bounds a
    failing test; it is long because the suite runs many tests at once beside other work, where a step that takes
    milliseconds alone can wait seconds for a core. */
inline constexpr int EVENT_DEADLINE_MS = 30000;

/** Runs the message loop of this (the message) thread until `done` returns true or `timeoutMs` passes.
    Returns the last answer of `done`. While waiting for X input, `done` must not ask the X server (isShowing() of a
    desktop window does): the round trip moves pending events into Xlib's queue, where the loop never sees them. */
bool PumpMessagesUntil (const std::function<bool()>& done, int timeoutMs = EVENT_DEADLINE_MS);

/** Runs the message loop until the preset scan that an instance's start-up began has finished, so its log lines do
    not land among those a test expects. */
void WaitForPresetScan();

/** Delivers every message, timer call and X event waiting now (and those they post in turn) until none is left or
    `timeoutMs` passes; false when the queue never ran dry. For work a step has posted, not for work still to come. */
bool PumpPendingMessages (int timeoutMs = 2000);

/** Runs the message loop for `ms` milliseconds. Only for checks that something does NOT happen within a time, or
    for pacing input that has no event to wait for: every other wait has a condition (PumpMessagesUntil). */
void PumpMessagesFor (int ms);

/** Puts an editor window on the desktop at `topLeft`, in front, waits until it shows, then delivers what its
    showing posted and asks it to paint what is waiting; false when it never shows. */
bool ShowOnDesktop (juce::Component& editor, juce::Point<int> topLeft = { 40, 40 });

/** Paints the regions of `component`'s window waiting for a repaint now, as the window's next refresh would. */
void PaintNow (juce::Component& component);
