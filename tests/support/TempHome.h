#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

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

/** Runs the message loop of this (the message) thread until `done` returns true or `timeoutMs` passes.
    Returns the last answer of `done`. While waiting for X input, `done` must not ask the X server (isShowing() of a
    desktop window does): the round trip moves pending events into Xlib's queue, where the loop never sees them. */
bool PumpMessagesUntil (const std::function<bool()>& done, int timeoutMs = 5000);

/** Runs the message loop until the preset scan that an instance's start-up began has finished, so its log lines do
    not land among those a test expects. */
void WaitForPresetScan();

/** Runs the message loop for `ms` milliseconds, for asynchronous work that has no condition to wait on. */
void PumpMessagesFor (int ms);

/** Puts an editor window on the desktop at (40, 40), in front, and waits until it shows; false when it never does. */
bool ShowOnDesktop (juce::Component& editor);
