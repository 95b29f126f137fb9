#pragma once

#include <juce_core/juce_core.h>

/** One MPE assignment of a control. */
struct TMPEMapping
{
    juce::String controlName;
    int dimension = 0;
    double amount = 0.0;
};

/** The instance's MPE assignments and pitch-bend range, with the lock the module's MPE reports take. */
class MPEManager
{
public:
    explicit MPEManager (int pitchBendRange);
    ~MPEManager();

    int GetPitchBendRange() const { return mPitchBendRange; }

    juce::CriticalSection mLock;

private:
    int mPitchBendRange;
    bool mEnabled = true;
    juce::Array<TMPEMapping> mMappings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MPEManager)
};
