#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The animation the panel container shows until a module loads; the displays folder draws it. Message thread. */
class KXBusyAnimation : public juce::Component
{
public:
    /** The store client began signing in (true) or its sign-in failed (false). */
    virtual void OnSigningIn (bool signingIn) = 0;
};
