#include "midi/MPEManager.h"

MPEManager::MPEManager (int pitchBendRange) : mPitchBendRange (pitchBendRange) {}

MPEManager::~MPEManager()
{
    const juce::ScopedLock sl (mLock);
    mMappings.clear();
}
