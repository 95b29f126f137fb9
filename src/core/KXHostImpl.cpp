/*
 * Implements the general services a module calls on its host: audio frames, MIDI, timers, the
 * panel skin and a few values picked by code. The audio calls share one port check and work on the
 * single frame named by `sampleIndex`, reading from and writing to the same block buffer in the
 * core. Services that need `owner` test it first and, without it, do nothing or answer with null,
 * false or zero. The constructor sets `owner` and `midiOut` before it builds the operations
 * objects, because their factories receive this host.
 */
#include "core/KXHostImpl.h"

#include "core/base/UtilityFunctions.h"
#include "core/BrickwallFilter.h"
#include "core/interface/KXModule.h"
#include "core/KXCore.h"
#include "core/ModuleText.h"
#include "core/PanelModel.h"
#include "core/PluginProcessor.h"
#include "prefs/KXPrefs.h"
#include "prefs/RealtimeLog.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
constexpr const char* PRODUCT_NAME = "Plinkett 72Q";

/** Module values are five times host samples: inputs are multiplied by 5, outputs divided by 5. */
constexpr double INPUT_SCALE = 5.0;
// Undoes INPUT_SCALE: a host sample of 0.5 reaches the module as 2.5, and 2.5 sent back is stored
// as 0.5.
constexpr double STEREO_OUTPUT_SCALE = 0.2;
/** The module's buffer for the data folder holds at least 2048 bytes and keeps its last byte 0. */
constexpr size_t DATA_FOLDER_BUFFER_BYTES = 2047;

constexpr double MONO_OUTPUT_SCALE = 0.1;   // the average of left and right, divided by 5
} // namespace

KXHostImpl::KXHostImpl (KXCore* core)
{
    owner = core;
    midiOut = new juce::MidiBuffer();

    controlFamilies = MakeControlOperations (*this);
    displayFamilies = MakeDisplayOperations (*this);
    containerFamilies = MakeContainerOperations (*this);
    midiFamilies = MakeMidiOperations (*this);
    editorOperations = MakeEditorOperations (*this);
    jackOperations = MakeJackOperations (*this);
}

KXHostImpl::~KXHostImpl()
{
    delete midiOut;
    midiOut = nullptr;
}

//==============================================================================
bool KXHostImpl::IsUsablePort (int port, bool output, int& firstChannel, int& numChannels) const
{
    // The range check on `port` comes before the array lookups below, which index by it. On this
    // early return both out parameters keep the caller's values.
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

    // A one-channel port feeds the same sample to both sides. Here and below, a channel the buffer
    // does not have leaves its variable as the caller set it.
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

    // Mono example: left 5 and right 3 give 8 * 0.1 = 0.8, the average 4 divided by 5. Stereo
    // keeps the sides apart, 5 becoming 1 and 3 becoming 0.6.
    double firstValue = mono ? (left + right) * MONO_OUTPUT_SCALE : left * STEREO_OUTPUT_SCALE;
    double secondValue = right * STEREO_OUTPUT_SCALE;

    if (owner->mIntegerFactor >= 2)
    {
        // Both filter arrays must exist, even for a mono port that uses just the left one;
        // otherwise the frame is dropped and the buffer keeps what it held.
        if (owner->mLeftFilters == nullptr || owner->mRightFilters == nullptr)
            return;

        // The filters' state advances even while the skip-output flag keeps the results from being stored.
        firstValue = owner->mLeftFilters[port].ProcessSample (firstValue);
        if (! mono)
            secondValue = owner->mRightFilters[port].ProcessSample (secondValue);

        // `skipOutput` counts only in this branch: with a factor below 2 it is not looked at.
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
    // The event is stamped with the current frame, and MidiBuffer copies the raw bytes, so the
    // message stays the caller's.
    if (midiOut != nullptr && message != nullptr)
        midiOut->addEvent (message->getRawData(), message->getRawDataSize(), (int) sampleIndex);
}

void KXHostImpl::KXModule_SetModuleOversampling (int factor)
{
    if (owner != nullptr)
        if (auto* processor = owner->GetProcessor())
            processor->SetModuleOversampling (factor);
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

void KXHostImpl::KXModule_SetSkin (const char* name)
{
    if (owner == nullptr)
        return;
    if (auto* panel = owner->GetPanel())
        panel->SetPanelSkin (FromModuleText (name));
}

// `code` decides which pointer is used and what it points to; the numeric arguments are unnamed
// because no case reads them. Codes without a case return 0.
int KXHostImpl::KXModule_GetExtendedValue (ExtendedValueCode code, double, double, double, int, int, int, void* p1,
                                           void*, void*, void* p4, void*)
{
    switch (code)
    {
        case EXTENDED_IS_PERFORMING_UNDO_REDO:
            return owner != nullptr && owner->GetUndoManager().isPerformingUndoRedo() ? 1 : 0;

        case EXTENDED_LOG_TEXT:
            if (p1 != nullptr)
                RealtimeLog::Write (static_cast<const char*> (p1));
            return 0;

        case EXTENDED_DATA_FOLDER:
            if (p4 != nullptr)
            {
                const auto folder = GetUserFolder (false, true) + "/" + KXPrefs::get()->mProductFolderName + "/";
                auto* buffer = static_cast<char*> (p4);
                std::memset (buffer, 0, DATA_FOLDER_BUFFER_BYTES);
                // At most 2046 bytes of text fit, as the size given to copyToUTF8 includes the
                // terminating 0. A longer path is cut there.
                folder.copyToUTF8 (buffer, DATA_FOLDER_BUFFER_BYTES);
            }
            return 1;

        case EXTENDED_MODIFIER_KEYS:
            // The flags go out through `p1` as an int; the return value is 0 either way, so a
            // caller has to look at `p1`.
            if (p1 != nullptr)
                *static_cast<int*> (p1) = juce::ModifierKeys::getCurrentModifiersRealtime().getRawFlags();
            return 0;

        default:
            return 0;
    }
}
