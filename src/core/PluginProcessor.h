#pragma once

#include "core/BrickwallFilter.h"
#include "core/KXMidiMessageListener.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class KXCore;

/** The plug-in as the host sees it: one per plug-in slot. The constructor only declares the buses; the whole
    start-up of an instance is `Initialize`, which `createPluginFilter` calls right after construction. */
class KxpluginAudioProcessor : public juce::AudioProcessor,
                               public KXMidiMessageListener
{
public:
    static constexpr int NUM_OUTPUT_PORTS = 24;
    static constexpr int NUM_PLACEHOLDER_PARAMETERS = 512;

    KxpluginAudioProcessor();
    ~KxpluginAudioProcessor() override;

    /** Start-up, on the host's calling thread before the host uses the instance. Never reports to the host. */
    void Initialize();

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void numChannelsChanged() override;
    void numBusesChanged() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Appends a QWERTY-panel message to the MIDI waiting for the next block. Message thread. */
    void OnMidiMessage (juce::MidiMessage& message) override;

    //==============================================================================
    KXCore* GetCore() const { return mCore.get(); }

    /** The processor lock: the inner lock of the audio path. */
    juce::CriticalSection mProcessorLock;
    double mSampleRate = 48000.0;
    int mPreparedFactor = 1;
    int mBlockSize = 0;
    juce::MidiBuffer mPendingMidi;
    double mUserOversampling = 1.0;
    double mModuleOversampling = 1.0;
    double mOversampling = 1.0;
    std::array<BrickwallFilter, NUM_OUTPUT_PORTS> mLeftFilters {};
    std::array<BrickwallFilter, NUM_OUTPUT_PORTS> mRightFilters {};

private:
    void WriteIdentity();
    void StartFirstInstance();
    void HidePresetTypeControls();
    void LoadModuleAtStartUp();
    void AddPlaceholderParameters();

    std::unique_ptr<KXCore> mCore;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KxpluginAudioProcessor)
};
