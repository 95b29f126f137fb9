#include "core/KXCore.h"

#include "core/AutomationParam.h"
#include "core/base/ThreadRules.h"
#include "core/DeferredQueue.h"
#include "core/interface/KXHost.h"
#include "core/interface/KXModule.h"
#include "core/interface/KXResources.h"
#include "core/PanelModel.h"
#include "core/PluginProcessor.h"
#include "gui/KXOpenGL.h"
#include "gui/KXTooltip.h"
#include "online/KXInternet.h"
#include "prefs/KXApplicationProperties.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <thread>

namespace
{
constexpr int MPE_PITCH_BEND_RANGE = 48;

juce::String WrapperTypeName (const KxpluginAudioProcessor& processor)
{
    return juce::AudioProcessor::getWrapperTypeDescription (processor.wrapperType);
}

bool MainDisplayIsHiDpi()
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->scale > 1.0;
    return false;
}
} // namespace

void KXCore::SetHostReports (HostReports reports)
{
    const bool wasDirect = mHostReports == HostReports::direct;
    mHostReports = reports;
    if (mProcessor != nullptr && wasDirect != (reports == HostReports::direct))
        mProcessor->ReportCounts().valuesMoving.fetch_add (1);
}

KXCore::KXCore (KxpluginAudioProcessor* processor)
    : mInstanceNumber (KXPrefs::InstanceCount()),
      mProcessor (processor),
      mDeferredQueue (std::make_unique<ThreadSafeCorvaneComponentManager>()),
      mModuleTimer (std::make_unique<ModuleTimer> (*this))
{
    mBeganAt = AutoParameter::MarkNow();
    mGuiKit = MakeGuiKit();
    KXInternet::AddInstance();

    mDeferredQueue->pollPendingFlags = [this] {
        if (mProgramChangePending.load (std::memory_order_acquire)
            || mMidiActivityPending.load (std::memory_order_acquire))
            TriggerStateUpdate();
        if (mProcessor != nullptr)
        {
            mProcessor->TellReportsOwedToMessageThread();
            mProcessor->ArmNoticeOfPublishedReports();
        }
    };

    mStatePublisher.startTimer (StatePublisher::INTERVAL_MS);

    if (mInstanceNumber == 1)
        mTooltipMaker.triggerAsyncUpdate();

    auto* prefs = KXPrefs::get();
    if (prefs->mSupportsOpenGL)
    {
        bool useOpenGL = MainDisplayIsHiDpi();
        if (auto* settings = prefs->mAppProperties->getUserSettings())
            useOpenGL = settings->getBoolValue ("UseOpenGL", useOpenGL);
        prefs->mSettings.UseOpenGL = useOpenGL;
        if (useOpenGL)
            CreateTextureManager();
    }

    mSoundManager = MakeSoundManager (*this);

    mEditor = MakeEditorSide (*this);
    mEditor.view->Initialize();

    mMidi = MakeMidiModels (*this, MPE_PITCH_BEND_RANGE);

    LogLifecycle ("STARTING UP");
}

void KXCore::TooltipMaker::handleAsyncUpdate()
{
    core.mTooltipWindow = core.mGuiKit->MakeTooltipWindow();
}

KXCore::~KXCore()
{
    mStatePublisher.stopTimer();
    mTooltipMaker.cancelPendingUpdate();
    mEditor.manager = nullptr;
    mEditor.view.reset();
    mStateUpdater.cancelPendingUpdate();
    mPresetManager.reset();
    DeleteContainer();
    mDeferredQueue.reset();

    mMidi.mpeManager = nullptr;
    mMidi.mpe.reset();
    mMidi.mappingManager = nullptr;
    mMidi.mappings.reset();
    mSoundManager.reset();
    mTextureManager.reset();

    KXInternet::ReleaseInstance();
    mGuiKit.reset();

    mTooltipWindow.reset();
    mModuleTimer.reset();
    mResources.reset();
    mPublishedHost.store (nullptr, std::memory_order_release);
    mHost.reset();
}

juce::Component* KXCore::GetEditorComponent() const
{
    return mEditor.view != nullptr ? mEditor.view->GetComponent() : nullptr;
}

void KXCore::OnModuleLoaded()
{
    if (mEditor.view != nullptr)
        mEditor.view->OnSuccessfulCodeRezLoad();
    PublishPluginState();
}

void KXCore::ShutDownEditor()
{
    mStatePublisher.stopTimer();
    if (mEditor.view != nullptr)
        mEditor.view->OnShutDown();
}

KXContainer& KXCore::CreateContainer()
{
    auto made = MakePanelContainer (*this);
    mPanel = std::move (made.model);
    mContainer = made.component;
    mDeferredQueue->applyPostedValues = [this] {
        // Takes no lock of the host's state calls: a host's restore on its own thread meanwhile is told apart by its
        // number (PanelModel::ApplyPostedValues).
        if (mPanel != nullptr)
            mPanel->ApplyPostedValues();
    };
    return *mContainer;
}

void KXCore::DeleteContainer()
{
    // Nothing finds the panel while it goes.
    mContainer = nullptr;
    mPanel.reset();
}

PresetManager& KXCore::CreatePresetManager (const juce::String& presetExtension)
{
    mPresetManager = std::make_unique<PresetManager> (this, presetExtension);
    return *mPresetManager;
}

void KXCore::DeletePresetManager()
{
    mPresetManager.reset();
}

void KXCore::CreateTextureManager()
{
    if (mTextureManager == nullptr)
        mTextureManager = mGuiKit->MakeTextureManager();
}

void KXCore::DeleteTextureManager()
{
    mTextureManager.reset();
}

juce::String KXCore::GetInstanceDescriptor() const
{
    if (mProcessor == nullptr)
        return {};
    return WrapperTypeName (*mProcessor) + " ID:" + juce::String (mInstanceNumber);
}

void KXCore::LogLifecycle (const juce::String& what) const
{
    if (mProcessor == nullptr)
        return;
    juce::Logger::writeToLog ("Instance ID = (" + juce::String (mInstanceNumber) + ") " + what + " "
                              + mProcessor->getName() + ": wrapper type = " + WrapperTypeName (*mProcessor));
}

void KXCore::SetOutputFilters (BrickwallFilter* left, BrickwallFilter* right)
{
    mLeftFilters = left;
    mRightFilters = right;
}

//==============================================================================
void KXCore::StartModuleTimer (int timerId, int milliseconds)
{
    if (timerId == 0)
        juce::Logger::writeToLog ("Starting GUI timer (" + juce::String (milliseconds) + " ms).");
    mModuleTimer->startTimer (timerId, milliseconds);
}

void KXCore::StopModuleTimer (int timerId)
{
    if (timerId == 0)
        juce::Logger::writeToLog ("Stopping GUI timer.");
    mModuleTimer->stopTimer (timerId);
}

bool KXCore::IsModuleTimerRunning (int timerId) const
{
    return mModuleTimer->isTimerRunning (timerId);
}

void KXCore::ModuleTimer::timerCallback (int timerId)
{
    if (auto* module = core.mModule.load())
        module->OnTimer (timerId);
}

//==============================================================================
// A use counts itself in before it looks at the exchange flag, and an exchange raises the flag before it looks at
// the count (both sequentially consistent): either the use sees the flag and does without the module, or the
// exchange sees the use and waits for it to end.
KXCore::ModuleUse::ModuleUse (KXCore& c) : core (c)
{
    core.mModuleUsers.fetch_add (1);
    if (! core.mModuleExchanging.load())
        module = core.mModule.load();
}

KXCore::ModuleUse::~ModuleUse()
{
    core.mModuleUsers.fetch_sub (1);
}

KXCore::ScopedModuleExchange::ScopedModuleExchange (KXCore& c) : core (c)
{
    if (core.mModuleExchangeDepth++ > 0)
        return;
    core.mModuleExchanging.store (true);
    // A use may span many calls into the module (a restore hands every control its value, then the module its
    // state), and one of them may wait for the message thread: what it waits for is run here.
    while (core.mModuleUsers.load() != 0)
        if (! core.RunWaitingModuleFunctions())
            std::this_thread::yield();
}

KXCore::ScopedModuleExchange::~ScopedModuleExchange()
{
    if (--core.mModuleExchangeDepth == 0)
        core.mModuleExchanging.store (false);
}

//==============================================================================
struct KXCore::ModuleFunctionCall
{
    void* (*function) (void*) = nullptr;
    void* argument = nullptr;
    void* result = nullptr;
    /** Whoever exchanges it first runs the function: the posted message or a waiting message thread. */
    std::atomic<bool> claimed { false };
    juce::WaitableEvent done;

    void RunIfUnclaimed()
    {
        if (claimed.exchange (true))
            return;
        result = function (argument);
        done.signal();
    }
};

void* KXCore::RunOnMessageThreadForModule (void* (*function) (void*), void* argument)
{
    if (function == nullptr)
        return nullptr;
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr)
        return nullptr;
    // A thread that holds the message manager's lock has the message thread waiting for it: it runs the function.
    if (ThreadRules::IsMessageThread() || messageManager->currentThreadHasLockedMessageManager())
        return function (argument);

    auto call = std::make_shared<ModuleFunctionCall>();
    call->function = function;
    call->argument = argument;
    {
        const std::lock_guard<std::mutex> lock (mModuleCallsLock);
        mWaitingModuleCalls.push_back (call);
    }
    // The message holds the call, not the instance: it may come after the instance has gone.
    const bool posted = juce::MessageManager::callAsync ([call] { call->RunIfUnclaimed(); });
    // Not posted: unless a waiting message thread has taken the call already, nothing runs it.
    if (posted || call->claimed.exchange (true))
        call->done.wait (-1);
    {
        const std::lock_guard<std::mutex> lock (mModuleCallsLock);
        mWaitingModuleCalls.erase (std::remove (mWaitingModuleCalls.begin(), mWaitingModuleCalls.end(), call),
                                   mWaitingModuleCalls.end());
    }
    return call->result;
}

bool KXCore::RunWaitingModuleFunctions()
{
    // Only the message thread runs them (an exchange may also run on the start-up's thread).
    if (! ThreadRules::IsMessageThread())
        return false;
    std::vector<std::shared_ptr<ModuleFunctionCall>> waiting;
    {
        const std::lock_guard<std::mutex> lock (mModuleCallsLock);
        for (const auto& call : mWaitingModuleCalls)
            if (! call->claimed.load())
                waiting.push_back (call);
    }
    for (const auto& call : waiting)
        call->RunIfUnclaimed();
    return ! waiting.empty();
}
