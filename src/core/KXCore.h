#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <memory>

class KxpluginAudioProcessor;
class CorvaneGLManager;
class GuiManager;
class ControlMappingManager;
class MPEManager;
class KXSoundManager;
class KXHost;
class KXResources;
class KXModule;
class ModifiedTooltipWindow;
struct BrickwallFilter;

/** The hub of one plug-in instance: owns its managers, its host interface and the module's timers, and holds the
    instance's link to the module library. Made by the processor's start-up, torn down by the processor's destructor
    (message thread or the host's calling thread). */
class KXCore
{
public:
    static constexpr int MAX_PORTS = 24;

    explicit KXCore (KxpluginAudioProcessor* processor);
    ~KXCore();

    //==============================================================================
    /** Makes the host interface for interface `level` (message thread, while the resource tree loads). */
    bool CreateHost (int level);

    KxpluginAudioProcessor* GetProcessor() const { return mProcessor; }
    GuiManager* GetGuiManager() const { return mGuiManager.get(); }
    ControlMappingManager* GetControlMappingManager() const { return mControlMappingManager.get(); }
    MPEManager* GetMPEManager() const { return mMPEManager.get(); }
    KXSoundManager* GetSoundManager() const { return mSoundManager.get(); }
    CorvaneGLManager* GetTextureManager() const { return mTextureManager.get(); }
    /** Makes the texture manager for hardware drawing (the "UseOpenGL" setting), once. */
    void CreateTextureManager();
    /** Hardware drawing failed: the core goes on without a texture manager. Detach the OpenGL context first. */
    void DeleteTextureManager();
    KXHost* GetHost() const { return mHost.get(); }
    KXResources* GetResources() const { return mResources.get(); }
    bool HasTooltipWindow() const { return mTooltipWindow != nullptr; }

    /** The instance's name in log lines: wrapper type, " ID:" and the instance number; empty without a processor. */
    juce::String GetInstanceDescriptor() const;

    /** Writes "Instance ID = (n) <what> Plinkett 72Q: wrapper type = <type>" when the core has a processor. */
    void LogLifecycle (const juce::String& what) const;

    /** Keeps the processor's output filter arrays for the module's output operation. */
    void SetOutputFilters (BrickwallFilter* left, BrickwallFilter* right);

    //==============================================================================
    /** The module's timers (message thread). Ticks go to the module's timer operation while a module is held. */
    void StartModuleTimer (int timerId, int milliseconds);
    void StopModuleTimer (int timerId);
    bool IsModuleTimerRunning (int timerId) const;

    //==============================================================================
    /** True while the processor restores a host state; control reports then send no gesture. Any thread. */
    bool IsRestoringState() const { return mRestoringState.load(); }
    void SetRestoringState (bool restoring) { mRestoringState.store (restoring); }

    //==============================================================================
    /** The loaded module: written on the message thread by the module's load and unload, read by every thread
        (the audio thread at each block, under the host lock for the module's calls). */
    KXModule* mModule = nullptr;

    // The block in flight and the transport: written by the audio thread inside processBlock under the host lock;
    // the module's host calls read them under the same lock.
    juce::AudioBuffer<float>* mCurrentBuffer = nullptr;
    juce::AudioBuffer<double>* mCurrentBufferDouble = nullptr;
    int mChannelCount = 0;
    juce::MidiBuffer* mMidiMessages = nullptr;
    double mRunningBeatPosition = 0.0;
    double mRunningTimeMs = 0.0;
    double mStandaloneTempo = 120.0;
    /** Set once while the module's host interface is made (message thread), read-only afterwards. */
    int mInterfaceVersion = 0;

    // Set by prepareToPlay and the bus changes (the host's thread, audio stopped); read by the audio thread.
    double mHostSampleRate = 48000.0;
    int mQuality = 1;
    int mIntegerFactor = 1;
    BrickwallFilter* mLeftFilters = nullptr;
    BrickwallFilter* mRightFilters = nullptr;
    std::array<int, MAX_PORTS> mInputPortChannels {};
    std::array<int, MAX_PORTS> mInputPortFirstChannel {};
    std::array<int, MAX_PORTS> mOutputPortChannels {};
    std::array<int, MAX_PORTS> mOutputPortFirstChannel {};
    int mTotalInputChannels = 0;
    int mTotalOutputChannels = 0;

    /** Number of the instance: the live instance count when the core was made. */
    const int mInstanceNumber;

private:
    /** Delivers the module's timer ticks on the message thread. */
    class ModuleTimer : public juce::MultiTimer
    {
    public:
        explicit ModuleTimer (KXCore& c) : core (c) {}
        void timerCallback (int timerId) override;

    private:
        KXCore& core;
    };

    std::atomic<bool> mRestoringState { false };
    KxpluginAudioProcessor* mProcessor;
    std::unique_ptr<CorvaneGLManager> mTextureManager;
    std::unique_ptr<GuiManager> mGuiManager;
    std::unique_ptr<ControlMappingManager> mControlMappingManager;
    std::unique_ptr<MPEManager> mMPEManager;
    std::unique_ptr<KXSoundManager> mSoundManager;
    std::unique_ptr<KXHost> mHost;
    std::unique_ptr<KXResources> mResources;
    std::unique_ptr<ModifiedTooltipWindow> mTooltipWindow;
    std::unique_ptr<ModuleTimer> mModuleTimer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXCore)
};
