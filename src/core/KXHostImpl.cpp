#include "core/KXHostImpl.h"

#include "core/BrickwallFilter.h"
#include "core/KXCore.h"
#include "core/interface/KXModule.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace
{
constexpr const char* PRODUCT_NAME = "Plinkett 72Q";

/** Module values are five times host samples: inputs are multiplied by 5, outputs divided by 5. */
constexpr double INPUT_SCALE = 5.0;
constexpr double STEREO_OUTPUT_SCALE = 0.2;
constexpr double MONO_OUTPUT_SCALE = 0.1;   // the average of left and right, divided by 5

/** One step of a port's second-order low-pass (coefficients a0, a1, a2, b1, b2; state x1, x2, y1, y2). The input is
    scaled by 0.2 and the output by 5, which cancel for this linear filter. */
double FilterStep (BrickwallFilter& filter, double value)
{
    auto& c = filter.coefficients;
    auto& s = filter.state;
    const double x = value * STEREO_OUTPUT_SCALE;
    const double y = c[0] * x + c[1] * s[0] + c[2] * s[1] - c[3] * s[2] - c[4] * s[3];
    s[1] = s[0];
    s[0] = x;
    s[3] = s[2];
    s[2] = y;
    return y * INPUT_SCALE;
}
} // namespace

KXHostImpl::KXHostImpl (KXCore* core)
{
    owner = core;
    midiOut = new juce::MidiBuffer();
}

KXHostImpl::~KXHostImpl()
{
    delete midiOut;
    midiOut = nullptr;
}

//==============================================================================
bool KXHostImpl::IsUsablePort (int port, bool output, int& firstChannel, int& numChannels) const
{
    if (owner == nullptr || port < 0 || port >= KXCore::MAX_PORTS || owner->mCurrentBuffer == nullptr)
        return false;

    numChannels = output ? owner->mOutputPortChannels[(size_t) port] : owner->mInputPortChannels[(size_t) port];
    firstChannel = output ? owner->mOutputPortFirstChannel[(size_t) port] : owner->mInputPortFirstChannel[(size_t) port];
    const int total = output ? owner->mTotalOutputChannels : owner->mTotalInputChannels;

    // The module sets the frame itself; a frame outside the block is refused, never read or written.
    return numChannels != 0 && firstChannel < total
           && sampleIndex >= 0 && sampleIndex < owner->mCurrentBuffer->getNumSamples();
}

void KXHostImpl::KXModule_GetInput (int port, double& left, double& right)
{
    int first = 0, numChannels = 0;
    if (! IsUsablePort (port, false, first, numChannels))
    {
        left = right = 0.0;
        return;
    }

    const auto& buffer = *owner->mCurrentBuffer;
    const auto frame = (int) sampleIndex;
    const int bufferChannels = buffer.getNumChannels();

    if (numChannels == 1)
    {
        if (first < bufferChannels)
            left = right = buffer.getSample (first, frame) * INPUT_SCALE;
        return;
    }

    if (first < bufferChannels)
        left = buffer.getSample (first, frame) * INPUT_SCALE;
    if (first + 1 < bufferChannels)
        right = buffer.getSample (first + 1, frame) * INPUT_SCALE;
}

void KXHostImpl::KXModule_SetOutput (int port, double left, double right)
{
    int first = 0, numChannels = 0;
    if (! IsUsablePort (port, true, first, numChannels))
        return;

    auto& buffer = *owner->mCurrentBuffer;
    const auto frame = (int) sampleIndex;
    const int bufferChannels = buffer.getNumChannels();
    const bool mono = numChannels == 1;

    double firstValue = mono ? (left + right) * MONO_OUTPUT_SCALE : left * STEREO_OUTPUT_SCALE;
    double secondValue = right * STEREO_OUTPUT_SCALE;

    if (owner->mIntegerFactor >= 2)
    {
        if (owner->mLeftFilters == nullptr || owner->mRightFilters == nullptr)
            return;

        // The filters' state advances even while the skip-output flag keeps the results from being stored.
        firstValue = FilterStep (owner->mLeftFilters[port], firstValue);
        if (! mono)
            secondValue = FilterStep (owner->mRightFilters[port], secondValue);

        if (skipOutput != 0)
            return;
    }

    // Writing through the write pointers marks the buffer as holding content.
    if (first < bufferChannels)
        buffer.getWritePointer (first)[frame] = (float) firstValue;
    if (! mono && first + 1 < bufferChannels)
        buffer.getWritePointer (first + 1)[frame] = (float) secondValue;
}

juce::MidiBuffer* KXHostImpl::KXModule_GetMIDIMessages()
{
    return owner != nullptr ? owner->mMidiMessages : nullptr;
}

void KXHostImpl::KXModule_OutputMidiToHost (juce::MidiMessage* message)
{
    if (midiOut != nullptr && message != nullptr)
        midiOut->addEvent (*message, (int) sampleIndex);
}

//==============================================================================
void KXHostImpl::KXModule_Reserved8 (double) {}

const char* KXHostImpl::KXModule_GetProductName()
{
    return PRODUCT_NAME;
}

void KXHostImpl::KXModule_StartTimer (int timerId, int milliseconds)
{
    if (owner != nullptr)
        owner->StartModuleTimer (timerId, milliseconds);
}

void KXHostImpl::KXModule_StopTimer (int timerId)
{
    if (owner != nullptr)
        owner->StopModuleTimer (timerId);
}

bool KXHostImpl::KXModule_IsTimerRunning (int timerId)
{
    return owner != nullptr && owner->IsModuleTimerRunning (timerId);
}

void KXHostImpl::KXModule_SetSkin (const char*)
{
}
