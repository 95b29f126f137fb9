#include "online/KXInternet.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // An instance without a stored account asks for the sign-in window; only the tests of that window see it.
    KXInternet::SuppressLoginWindowForTesting (true);
    return RUN_ALL_TESTS();
}
