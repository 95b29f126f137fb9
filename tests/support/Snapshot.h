#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Writes a picture of `c` as `name` (PNG) to the build folder's "screenshots" folder, when the test run names the
    build folder in PLINKETT_BUILD_DIR; otherwise does nothing. */
void SaveSnapshot (juce::Component& c, const juce::String& name);

/** Writes `image` as `name` (PNG) to the same folder, under the same condition. */
void SaveSnapshot (const juce::Image& image, const juce::String& name);
