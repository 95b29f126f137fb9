// The built VST3 bundle hosted by hand through its factory, as a host that is not JUCE's does it: the component and
// the edit controller made, connected, and the component handler set only after that, as the VST3 SDK's own editor
// host sets it.

#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include "ModuleDefaults.h"
#include "PackagedHome.h"
#include "support/AllocationCounter.h"
#include "core/Vst3ValuesChanged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

// Stands in for the host's own X error handler (tools/HostXErrors.cpp).
void IgnoreXProtocolErrors();
// The plug-in's state as its component saves it on the calling thread (FormatTests.cpp).
juce::ValueTree SaveComponentState (Steinberg::Vst::IComponent& component);
// Dispatches this thread's messages until `done` or `timeoutMs` passed; false on timeout (FormatTests.cpp).
bool PumpUntil (const std::function<bool()>& done, int timeoutMs = 10000);

namespace
{
/** True when, of the attack radio group's members named `controls`, the instance's saved panel holds exactly the
    one at `on` switched on. */
bool InstanceHoldsOnlyMember (Steinberg::Vst::IComponent& component, const char* const (&controls)[3], size_t on)
{
    const auto panel = SaveComponentState (component).getChildWithName ("pt").getChildWithName ("pd");
    for (size_t i = 0; i < 3; ++i)
        if ((bool) panel[controls[i]] != (i == on))
            return false;
    return true;
}

namespace Vst = Steinberg::Vst;
using Steinberg::tresult;

constexpr int BLOCK = 512;
constexpr double RATE = 48000.0;
constexpr int BLOCK_MS = (int) (1000.0 * BLOCK / RATE);
/** The parameters a block's output changes make room for in advance. */
constexpr size_t OUTPUT_ROOM = 64;

/** Waits for `done`, looking every millisecond, for at most `timeoutMs`; false on timeout. */
bool WaitUntil (const std::function<bool()>& done, int timeoutMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (1);
    }
    return true;
}

/** A host's component handler: counts the plug-in's "values changed" notices and the references it holds. */
class CountingHandler : public Vst::IComponentHandler
{
public:
    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler_iid)
            || Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown_iid))
        {
            addRef();
            *object = static_cast<Vst::IComponentHandler*> (this);
            return Steinberg::kResultOk;
        }
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) --references; }

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override
    {
        if ((flags & Vst::kParamValuesChanged) != 0)
        {
            ++valuesChanged;
            if (onValuesChanged)
                onValuesChanged();
        }
        return Steinberg::kResultOk;
    }

    /** The test's own reference, and those the plug-in holds. */
    std::atomic<int> references { 1 };
    std::atomic<int> valuesChanged { 0 };
    /** How the host serves a notice, on the thread that tells it; set before the handler is. */
    std::function<void()> onValuesChanged;
};

/** A handler as Ardour's is: not counted, its addRef and release answer 1. */
class UncountedHandler : public CountingHandler
{
public:
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

/** The first "values changed" notice held in the host's handler while the host tears the plug-in down on its own
    thread, as a debugger or a busy host holds it: whether a step of the teardown returned while the notice was
    still in the handler. */
struct HeldNotice
{
    /** In the handler, on the thread that tells: lets the teardown begin, and holds the notice until the teardown
        has let go of the plug-in (which it must not do meanwhile) or for `HOLD_MS`. */
    void Hold()
    {
        if (held.exchange (true))
            return;
        inside = true;
        entered.signal();
        tornDown.wait (HOLD_MS);
        inside = false;
    }

    /** A step of the teardown returned. The host's thread. */
    void Check()
    {
        if (inside)
            returnedInside = true;
    }

    /** The teardown has let go of the plug-in. The host's thread. */
    void TornDown()
    {
        Check();
        letGo = true;
        tornDown.signal();
    }

    /** Long enough for a teardown that does not wait to return within it, many times over. */
    static constexpr int HOLD_MS = 20;
    std::atomic<bool> held { false }, inside { false }, returnedInside { false }, letGo { false };
    juce::WaitableEvent entered, tornDown;
    /** Signalled by the handler as the held notice leaves it. */
    juce::WaitableEvent left;
};

/** A block's parameter changes, in either direction, each parameter's points in a queue. Owned by the test. */
class Changes final : public Vst::IParameterChanges
{
public:
    class Queue final : public Vst::IParamValueQueue
    {
    public:
        explicit Queue (Vst::ParamID paramId) : id (paramId) { values.reserve (POINTS_ROOM); }
        tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
        {
            *object = nullptr;
            return Steinberg::kNoInterface;
        }
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return (Steinberg::int32) values.size(); }
        tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset, Vst::ParamValue& value) override
        {
            if (index < 0 || (size_t) index >= values.size())
                return Steinberg::kResultFalse;
            offset = 0;
            value = values[(size_t) index];
            return Steinberg::kResultTrue;
        }
        tresult PLUGIN_API addPoint (Steinberg::int32, Vst::ParamValue value, Steinberg::int32& index) override
        {
            index = (Steinberg::int32) values.size();
            values.push_back (value);
            return Steinberg::kResultTrue;
        }
        static constexpr size_t POINTS_ROOM = 8;
        Vst::ParamID id;
        std::vector<Vst::ParamValue> values;
    };

    /** With room made for `room` parameters' queues, as a host makes it before the block: the plug-in's output
        changes then take no heap call of the host's. */
    explicit Changes (size_t room = 0)
    {
        queues.reserve (room);
        for (size_t i = 0; i < room; ++i)
            spare.push_back (std::make_unique<Queue> (0));
    }

    tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    Steinberg::int32 PLUGIN_API getParameterCount() override { return (Steinberg::int32) queues.size(); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        return index >= 0 && (size_t) index < queues.size() ? queues[(size_t) index].get() : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, Steinberg::int32& index) override
    {
        for (size_t i = 0; i < queues.size(); ++i)
            if (queues[i]->id == id)
            {
                index = (Steinberg::int32) i;
                return queues[i].get();
            }
        index = (Steinberg::int32) queues.size();
        if (spare.empty())
            queues.push_back (std::make_unique<Queue> (id));
        else
        {
            queues.push_back (std::move (spare.back()));
            spare.pop_back();
            queues.back()->id = id;
        }
        return queues.back().get();
    }

    std::vector<std::unique_ptr<Queue>> queues;

private:
    std::vector<std::unique_ptr<Queue>> spare;
};

template <typename Interface>
Interface* Query (Steinberg::FUnknown* object, const Steinberg::TUID iid)
{
    void* found = nullptr;
    if (object == nullptr || object->queryInterface (iid, &found) != Steinberg::kResultOk)
        return nullptr;
    return static_cast<Interface*> (found);
}

/** The bundle's component and edit controller, made through its factory and connected, with no handler set; an
    audio thread plays blocks a block's length apart once `Play` is called, and hands the blocks' output changes to
    the edit controller through `HandOnOutputs`, as a host's message thread does. */
class ManualHost
{
public:
    explicit ManualHost (const juce::File& binary)
    {
        library = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        if (auto entry = reinterpret_cast<bool (*) (void*)> (dlsym (library, "ModuleEntry")))
            entered = entry (library);
        auto getFactory = reinterpret_cast<Steinberg::IPluginFactory* (*) ()> (dlsym (library, "GetPluginFactory"));
        factory = getFactory != nullptr ? getFactory() : nullptr;
        if (factory == nullptr)
            return;

        for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        {
            Steinberg::PClassInfo info;
            if (factory->getClassInfo (i, &info) == Steinberg::kResultOk
                && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory->createInstance (info.cid, Vst::IComponent_iid, reinterpret_cast<void**> (&component));
        }
        if (component == nullptr || component->initialize (nullptr) != Steinberg::kResultOk)
            return;
        Steinberg::TUID controllerId;
        if (component->getControllerClassId (controllerId) != Steinberg::kResultOk
            || factory->createInstance (controllerId, Vst::IEditController_iid, reinterpret_cast<void**> (&controller))
                   != Steinberg::kResultOk
            || controller->initialize (nullptr) != Steinberg::kResultOk)
            return;

        componentPoint = Query<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
        controllerPoint = Query<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);
        processor = Query<Vst::IAudioProcessor> (component, Vst::IAudioProcessor_iid);
        if (componentPoint == nullptr || controllerPoint == nullptr || processor == nullptr)
            return;
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);

        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, BLOCK, RATE };
        processor->setupProcessing (setup);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        component->setActive (true);
        processor->setProcessing (true);
        ready = true;
    }

    ~ManualHost()
    {
        if (! closed && controller != nullptr)
            controller->setComponentHandler (nullptr);
        Close();
        if (factory != nullptr)
            factory->release();
        if (entered)
            if (auto exit = reinterpret_cast<bool (*)()> (dlsym (library, "ModuleExit")))
                exit();
        // The library stays loaded: its threads may still be winding down.
    }

    /** The host closes the plug-in whole, as it does when the user removes it: audio stopped, processing off, the
        two halves disconnected, terminated (the edit controller only with `terminateController`) and released. Any
        thread, once; the handler stays set. */
    void Close (bool terminateController = true)
    {
        if (closed.exchange (true))
            return;
        Stop();
        if (processor != nullptr)
        {
            processor->setProcessing (false);
            component->setActive (false);
        }
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        for (auto* object : std::initializer_list<Steinberg::FUnknown*> { componentPoint, controllerPoint, processor })
            if (object != nullptr)
                object->release();
        if (controller != nullptr)
        {
            if (terminateController && ! terminated.exchange (true))
                controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        controller = nullptr;
        component = nullptr;
    }

    /** The host lets go of the edit controller, as it does when it closes the plug-in. Any thread, once. */
    void Terminate()
    {
        if (! terminated.exchange (true))
            controller->terminate();
    }

    /** The edit controller's id of the parameter with this title; -1 when there is none. */
    Vst::ParamID IdOf (const juce::String& title)
    {
        for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            if (controller->getParameterInfo (i, info) == Steinberg::kResultOk
                && juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (
                       info.title))) == title)
                return info.id;
        }
        return (Vst::ParamID) -1;
    }

    /** The host sets a value: on the edit controller, and in the next block's input changes. */
    void Set (Vst::ParamID id, double value)
    {
        controller->setParamNormalized (id, value);
        Queue (id, value);
    }

    /** A value for the next block's input changes only. Any thread. */
    void Queue (Vst::ParamID id, double value)
    {
        const std::lock_guard<std::mutex> lock (pendingLock);
        pendingInputs[id] = value;
    }

    void Play()
    {
        audio = std::thread ([this] {
            std::vector<float> left (BLOCK), right (BLOCK);
            float* channels[] = { left.data(), right.data() };
            do
            {
                if (paused)
                {
                    idle = true;
                    continue;
                }
                idle = false;
                Changes inputs, outputs (OUTPUT_ROOM);
                {
                    const std::lock_guard<std::mutex> lock (pendingLock);
                    for (const auto& [id, value] : pendingInputs)
                    {
                        Steinberg::int32 index = 0;
                        inputs.addParameterData (id, index)->addPoint (0, value, index);
                    }
                    pendingInputs.clear();
                }
                Vst::AudioBusBuffers bus;
                bus.numChannels = 2;
                bus.channelBuffers32 = channels;
                Vst::ProcessContext context {};
                context.state = rolling ? Vst::ProcessContext::kPlaying : 0;
                context.sampleRate = RATE;
                Vst::ProcessData data;
                data.processMode = Vst::kRealtime;
                data.symbolicSampleSize = Vst::kSample32;
                data.numSamples = BLOCK;
                data.numOutputs = 1;
                data.outputs = &bus;
                data.inputParameterChanges = &inputs;
                data.outputParameterChanges = &outputs;
                data.processContext = &context;
                {
                    // A block that hands the instance values is counted, but the first: the plug-in's side of it is
                    // real-time. The first one makes a heap call that comes once on a new thread and not again.
                    const bool handsValues = inputs.getParameterCount() > 0;
                    std::optional<ScopedAllocationCount> heapCalls;
                    if (handsValues && blocksWithValues > 0)
                        heapCalls.emplace();
                    processor->process (data);
                    if (heapCalls.has_value())
                        heapCallsInBlocksWithValues += heapCalls->Count();
                    if (handsValues)
                        ++blocksWithValues;
                }
                if (afterBlock)
                    afterBlock (outputs);

                const std::lock_guard<std::mutex> lock (pendingLock);
                for (const auto& queue : outputs.queues)
                    if (! queue->values.empty())
                    {
                        pendingOutputs.emplace_back (queue->id, queue->values.back());
                        everOutput[queue->id].push_back (queue->values.back());
                    }
            } while (! stop.wait (BLOCK_MS));
        });
    }

    /** Stops the blocks and returns once no block is under way; false if the audio thread never got there. */
    bool Pause()
    {
        paused = true;
        return WaitUntil ([this] { return idle.load(); });
    }

    void Stop()
    {
        if (! audio.joinable())
            return;
        stop.signal();
        audio.join();
    }

    /** Hands the output changes of the blocks played so far to the edit controller, as the host's thread does. */
    void HandOnOutputs()
    {
        std::vector<std::pair<Vst::ParamID, double>> outputs;
        {
            const std::lock_guard<std::mutex> lock (pendingLock);
            outputs.swap (pendingOutputs);
        }
        for (const auto& [id, value] : outputs)
            controller->setParamNormalized (id, value);
    }

    /** Every value the blocks so far have reported for the parameter, in order. */
    std::vector<double> OutputsOf (Vst::ParamID id)
    {
        const std::lock_guard<std::mutex> lock (pendingLock);
        return everOutput[id];
    }

    bool ready = false;
    Vst::IEditController* controller = nullptr;
    /** Whether the host's transport rolls, as each block's process context says. Set before `Play`. */
    bool rolling = false;
    /** The blocks that handed the instance values, and the heap calls the plug-in made in them but the first. */
    std::atomic<int> blocksWithValues { 0 };
    std::atomic<long> heapCallsInBlocksWithValues { 0 };
    /** Takes each block's output changes on the audio thread, as it returns. Set before `Play`. */
    std::function<void (Changes&)> afterBlock;
    /** While set, the audio thread plays no block. */
    std::atomic<bool> paused { false };
    /** Set by the audio thread once it has seen `paused` between two blocks. */
    std::atomic<bool> idle { false };
    Vst::IComponent* component = nullptr;

private:
    std::atomic<bool> terminated { false };
    std::atomic<bool> closed { false };
    void* library = nullptr;
    bool entered = false;
    Steinberg::IPluginFactory* factory = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;

    std::thread audio;
    juce::WaitableEvent stop;
    std::mutex pendingLock;
    std::map<Vst::ParamID, double> pendingInputs;
    std::vector<std::pair<Vst::ParamID, double>> pendingOutputs;
    std::map<Vst::ParamID, std::vector<double>> everOutput;
};

/** A host that keeps a view of its own of every automatable parameter and calls the plug-in in Ardour's order: it
    sets a value in the next block's input changes only, and tells the edit controller of it when it reads the
    value back for its controls; it takes a block's output changes into its view on the audio thread as the block
    returns; told that values changed, it reads every parameter from the edit controller on the thread that tells it
    and takes, and hands to the next block, each one that differs from its view; it takes an edit the plug-in
    performs likewise. */
class ViewKeepingHost : public CountingHandler
{
public:
    explicit ViewKeepingHost (ManualHost& hostToServe) : host (hostToServe)
    {
        for (Steinberg::int32 i = 0; i < host.controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            if (host.controller->getParameterInfo (i, info) == Steinberg::kResultOk
                && (info.flags & Vst::ParameterInfo::kCanAutomate) != 0)
                view[info.id] = host.controller->getParamNormalized (info.id);
        }
        onValuesChanged = [this] { TakeValuesFromController(); };
        host.afterBlock = [this] (Changes& outputs) {
            const std::lock_guard<std::mutex> lock (viewLock);
            for (const auto& queue : outputs.queues)
                if (const auto found = view.find (queue->id);
                    ! queue->values.empty() && found != view.end() && found->second != queue->values.back())
                {
                    found->second = queue->values.back();
                    toTellController.insert (queue->id);
                }
        };
    }

    /** The host withdraws itself and stops the blocks before it goes. */
    ~ViewKeepingHost()
    {
        host.Stop();
        host.controller->setComponentHandler (nullptr);
    }

    /** The host's control moved: the value goes to the next block alone. */
    void Set (Vst::ParamID id, double value)
    {
        {
            const std::lock_guard<std::mutex> lock (viewLock);
            view[id] = value;
            toTellController.insert (id);
        }
        host.Queue (id, value);
    }

    /** What the host's control shows; the edit controller first hears of a value the host took since. */
    double Read (Vst::ParamID id)
    {
        double value = 0.0;
        bool tell = false;
        {
            const std::lock_guard<std::mutex> lock (viewLock);
            value = view[id];
            tell = toTellController.erase (id) > 0;
        }
        if (tell)
            host.controller->setParamNormalized (id, value);
        return value;
    }

    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        Set (id, value);
        return Steinberg::kResultOk;
    }

    /** The values the notices found differing from the view and handed to the next block, as "id=value". */
    juce::String HandedBack()
    {
        const std::lock_guard<std::mutex> lock (viewLock);
        return handedBack.joinIntoString (", ");
    }

    /** The notices served whole. */
    std::atomic<int> served { 0 };

private:
    void TakeValuesFromController()
    {
        std::vector<Vst::ParamID> ids;
        {
            const std::lock_guard<std::mutex> lock (viewLock);
            for (const auto& entry : view)
                ids.push_back (entry.first);
        }
        for (const auto id : ids)
        {
            const auto value = host.controller->getParamNormalized (id);
            {
                const std::lock_guard<std::mutex> lock (viewLock);
                if (view[id] == value)
                    continue;
                view[id] = value;
                handedBack.add (juce::String (id) + "=" + juce::String (value));
            }
            host.Queue (id, value);
        }
        ++served;
    }

    ManualHost& host;
    std::mutex viewLock;
    std::map<Vst::ParamID, double> view;
    std::set<Vst::ParamID> toTellController;
    juce::StringArray handedBack;
};

/** A host's frame for the plug-in's view that gives the plug-in the host's run loop, as a host on Linux does: the
    plug-in's descriptors and timers are served on the thread that runs `RunUntil` (the host's UI thread). */
class RunLoopFrame : public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop
{
public:
    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::IPlugFrame::iid)
            || Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown::iid))
            *object = static_cast<Steinberg::IPlugFrame*> (this);
        else if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::Linux::IRunLoop::iid))
            *object = static_cast<Steinberg::Linux::IRunLoop*> (this);
        else
        {
            *object = nullptr;
            return Steinberg::kNoInterface;
        }
        return Steinberg::kResultOk;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* size) override
    {
        return view != nullptr && size != nullptr ? view->onSize (size) : Steinberg::kInvalidArgument;
    }

    tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                             Steinberg::Linux::FileDescriptor fd) override
    {
        descriptors.emplace_back (handler, fd);
        return Steinberg::kResultOk;
    }
    tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override
    {
        descriptors.erase (std::remove_if (descriptors.begin(), descriptors.end(),
                                           [handler] (const auto& entry) { return entry.first == handler; }),
                           descriptors.end());
        return Steinberg::kResultOk;
    }
    tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
                                      Steinberg::Linux::TimerInterval ms) override
    {
        timers.push_back ({ handler, (juce::uint32) ms, juce::Time::getMillisecondCounter() + (juce::uint32) ms });
        return Steinberg::kResultOk;
    }
    tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override
    {
        timers.erase (std::remove_if (timers.begin(), timers.end(),
                                      [handler] (const auto& timer) { return timer.handler == handler; }),
                      timers.end());
        return Steinberg::kResultOk;
    }

    /** Serves the plug-in's descriptors and timers on this thread until `done`; false after `timeoutMs`. */
    bool RunUntil (const std::function<bool()>& done, int timeoutMs = 20000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! done())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            // A handler may register and unregister while it is served: each round works on a copy.
            const auto ready = descriptors;
            std::vector<pollfd> polled;
            for (const auto& entry : ready)
                polled.push_back ({ entry.second, POLLIN, 0 });
            ::poll (polled.data(), polled.size(), 5);
            for (size_t i = 0; i < polled.size(); ++i)
                if ((polled[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                    ready[i].first->onFDIsSet (ready[i].second);
            const auto now = juce::Time::getMillisecondCounter();
            for (const auto& timer : std::vector<Timer> (timers))
                if (now >= timer.due)
                {
                    for (auto& kept : timers)
                        if (kept.handler == timer.handler)
                            kept.due = now + kept.interval;
                    timer.handler->onTimer();
                }
        }
        return true;
    }

private:
    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        juce::uint32 interval, due;
    };
    std::vector<std::pair<Steinberg::Linux::IEventHandler*, Steinberg::Linux::FileDescriptor>> descriptors;
    std::vector<Timer> timers;
};

/** A fresh home with the module package the build made where the plug-in looks for it. */
class Vst3Handler : public PackagedHome
{
protected:
    Vst3Handler() : PackagedHome ("handler-home") {}

    static juce::File Binary()
    {
        const auto found = juce::File (PLINKETT_VST3_BINARY_DIR).findChildFiles (juce::File::findFiles, false, "*.so");
        return found.isEmpty() ? juce::File() : found.getFirst();
    }

};
} // namespace

/** A host that sets its handler only after the two halves connected is told that values changed once the radio
    members that its automation switched off have gone out with a block, and reads every member right. Withdrawn
    while such reports are owed, the handler is never called again and the plug-in lets go of it; a handler set
    after that is the one told. */
TEST_F (Vst3Handler, AHandlerSetAfterConnectingIsToldAndOneWithdrawnIsNotCalledAgain)
{
    ASSERT_TRUE (Binary().existsAsFile());
    ManualHost host (Binary());
    ASSERT_TRUE (host.ready) << "the bundle did not load through its factory";
    const Vst::ParamID members[] = { host.IdOf ("Attack fast"), host.IdOf ("Attack medium"), host.IdOf ("Attack slow") };
    for (const auto id : members)
        ASSERT_NE (id, (Vst::ParamID) -1);

    CountingHandler first, second;
    host.controller->setComponentHandler (&first);
    host.Play();

    const auto readsOnly = [&] (size_t on) {
        host.HandOnOutputs();
        for (size_t i = 0; i < 3; ++i)
            if (host.controller->getParamNormalized (members[i]) != (i == on ? 1.0 : 0.0))
                return false;
        return true;
    };
    const auto reads = [&] {
        return juce::String (host.controller->getParamNormalized (members[0])) + " "
               + juce::String (host.controller->getParamNormalized (members[1])) + " "
               + juce::String (host.controller->getParamNormalized (members[2]));
    };

    // Told after each step, and every member reads as the instance holds it.
    for (const size_t on : { 2, 1, 0 })
    {
        SCOPED_TRACE (on);
        const int toldBefore = first.valuesChanged;
        host.Set (members[on], 1.0);
        EXPECT_TRUE (WaitUntil ([&] { return first.valuesChanged > toldBefore && readsOnly (on); })) << reads();
    }

    // Withdrawn after a step whose member switched off is owed to the next block: no block plays meanwhile, and the
    // instance's message thread has had its time to apply the step.
    const auto offReports = host.OutputsOf (members[0]).size();
    const int toldBefore = first.valuesChanged;
    ASSERT_TRUE (host.Pause());
    host.Set (members[1], 1.0);
    const auto holds = [&] (const char* name, bool on) {
        return (bool) SaveComponentState (*host.component).getChildWithName ("pt").getChildWithName ("pd")[name] == on;
    };
    ASSERT_TRUE (WaitUntil ([&] { return holds ("attack_medium", true) && holds ("attack_fast", false); }))
        << "the instance did not take the step";
    host.controller->setComponentHandler (nullptr);
    host.paused = false;
    EXPECT_TRUE (WaitUntil ([&] { return host.OutputsOf (members[0]).size() > offReports && readsOnly (1); }))
        << "the member switched off was not reported: " << reads();
    EXPECT_EQ (first.references.load(), 1) << "the plug-in still holds the withdrawn handler";

    // The next handler's notice comes after any the withdrawn one could have had: by then it has heard nothing.
    host.controller->setComponentHandler (&second);
    host.Set (members[2], 1.0);
    EXPECT_TRUE (WaitUntil ([&] { return second.valuesChanged > 0 && readsOnly (2); })) << reads();
    EXPECT_EQ (first.valuesChanged.load(), toldBefore) << "a withdrawn handler was told";

    host.Stop();
    host.controller->setComponentHandler (nullptr);
    EXPECT_EQ (second.references.load(), 1) << "the plug-in still holds the withdrawn handler";
}

/** A host tears the plug-in down on its own thread (its UI thread, not the thread that tells it) while a "values
    changed" notice is held in its handler, as a debugger or a busy host holds it: each step of the teardown that lets
    go of what the notice may reach returns only after the notice has returned (else the handler would go on calling
    objects the host has released), and the plug-in keeps no reference to the handler. */
TEST_F (Vst3Handler, ATeardownOnTheHostsThreadReturnsOnlyAfterTheNoticeUnderWay)
{
    ASSERT_TRUE (Binary().existsAsFile());
    struct Case
    {
        const char* name;
        void (*tearDown) (ManualHost&);
        /** The SDK's edit controller lets go of the handler when terminated only. */
        bool handlerKeptByController = false;
    };
    const Case cases[] = {
        { "withdrawn", [] (ManualHost& host) { host.controller->setComponentHandler (nullptr); } },
        { "terminated", [] (ManualHost& host) {
             host.Stop();
             host.Terminate();
         } },
        // The edit controller goes with its last reference, also when the host never terminates it.
        { "released unterminated", [] (ManualHost& host) { host.Close (false); }, true },
        { "closed whole", [] (ManualHost& host) { host.Close(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ManualHost host (Binary());
        ASSERT_TRUE (host.ready) << "the bundle did not load through its factory";
        const auto medium = host.IdOf ("Attack medium");
        ASSERT_NE (medium, (Vst::ParamID) -1);

        HeldNotice held;
        CountingHandler handler;
        handler.onValuesChanged = [&] {
            held.Hold();
            held.left.signal();
        };
        host.controller->setComponentHandler (&handler);
        host.Play();

        // The instance switches "Attack fast" off: the notice follows the block that reports it.
        host.Set (medium, 1.0);
        ASSERT_TRUE (held.entered.wait (20000)) << "the host was never told";
        c.tearDown (host);
        held.TornDown();
        EXPECT_FALSE (held.returnedInside) << "the teardown returned while the notice was in the host's handler";
        ASSERT_TRUE (held.left.wait (20000)) << "the notice never left the host's handler";

        host.Stop();
        EXPECT_TRUE (WaitUntil ([&] { return handler.references == (c.handlerKeptByController ? 2 : 1); }))
            << "the plug-in still holds the withdrawn handler: " << handler.references.load();
    }
}

/** A host in Ardour's shape, many times over: its handler is not counted (addRef and release answer 1), reads every
    parameter back through the edit controller inside the notice, on the thread that tells it, and the host tears
    the plug-in down on its own thread in Ardour's order (handler withdrawn, then closed whole) right after a radio
    switch, with the notice held in its handler. No step returns while the notice is in the handler, and the handler
    makes no call after the teardown let go of the plug-in. */
TEST_F (Vst3Handler, AnArdourShapedHostTearsThePluginDownWhileItsHandlerReadsTheValuesBack)
{
    ASSERT_TRUE (Binary().existsAsFile());
    constexpr int ROUNDS = 200;
    int returnedInside = 0, untold = 0;
    std::atomic<int> callsAfterLetGo { 0 };
    for (int round = 0; round < ROUNDS; ++round)
    {
        ManualHost host (Binary());
        ASSERT_TRUE (host.ready) << "the bundle did not load through its factory";
        const Vst::ParamID members[] = { host.IdOf ("Attack medium"), host.IdOf ("Attack slow") };
        std::vector<Vst::ParamID> ids;
        for (Steinberg::int32 i = 0; i < host.controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            if (host.controller->getParameterInfo (i, info) == Steinberg::kResultOk)
                ids.push_back (info.id);
        }

        HeldNotice held;
        UncountedHandler handler;
        handler.onValuesChanged = [&, controller = host.controller] {
            held.Hold();
            // Ardour's update of its own copy of the values, read on the thread that tells it.
            for (const auto id : ids)
            {
                if (held.letGo)
                {
                    ++callsAfterLetGo;
                    break;
                }
                controller->getParamNormalized (id);
            }
            held.left.signal();
        };
        host.controller->setComponentHandler (&handler);
        host.Play();
        // Through the blocks alone, as Ardour sets values: "Attack fast", on at the start, goes off.
        host.Queue (members[(size_t) round % 2], 1.0);
        if (! held.entered.wait (20000))
        {
            ++untold;
            continue;
        }
        host.controller->setComponentHandler (nullptr);
        held.Check();
        host.Close();
        held.TornDown();
        returnedInside += held.returnedInside ? 1 : 0;
        ASSERT_TRUE (held.left.wait (20000)) << "the notice never left the host's handler";
    }
    EXPECT_EQ (untold, 0) << "rounds whose radio switch was never told";
    EXPECT_EQ (returnedInside, 0) << "rounds whose teardown returned while the notice was in the host's handler";
    EXPECT_EQ (callsAfterLetGo.load(), 0) << "calls the handler made after the host let go of the plug-in";
}

/** A host that tears the plug-in down inside the notice, on the thread that tells it: each step returns at once
    (nothing waits for the call it is made in), and the plug-in lets go of the handler. Another instance stays open,
    as in a session: closing the last one whole also stops the message thread JUCE runs for a host that gave it no
    run loop, which JUCE's wrapper cannot do from that very thread. */
TEST_F (Vst3Handler, AHostMayTearThePluginDownInsideTheNotice)
{
    ASSERT_TRUE (Binary().existsAsFile());
    ManualHost other (Binary());
    ASSERT_TRUE (other.ready) << "the bundle did not load through its factory";

    struct Case
    {
        const char* name;
        void (*tearDown) (ManualHost&);
    };
    const Case cases[] = {
        { "withdrawn", [] (ManualHost& host) { host.controller->setComponentHandler (nullptr); } },
        { "terminated", [] (ManualHost& host) { host.Terminate(); } },
        { "closed whole", [] (ManualHost& host) { host.Close(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto host = std::make_unique<ManualHost> (Binary());
        ASSERT_TRUE (host->ready) << "the bundle did not load through its factory";
        const auto medium = host->IdOf ("Attack medium");
        ASSERT_NE (medium, (Vst::ParamID) -1);

        auto handler = std::make_unique<CountingHandler>();
        std::atomic<bool> tearing { false }, tornDownInside { false };
        handler->onValuesChanged = [&tearing, &tornDownInside, tearDown = c.tearDown, target = host.get()] {
            if (tearing.exchange (true))
                return;
            tearDown (*target);
            tornDownInside = true;
        };
        host->controller->setComponentHandler (handler.get());
        host->Play();

        host->Set (medium, 1.0);
        ASSERT_TRUE (WaitUntil ([&] { return tearing.load(); })) << "the host was never told";
        if (! WaitUntil ([&] { return tornDownInside.load(); }))
        {
            // The thread that tells is stuck inside the host and the handler: both are left to it.
            host.release();
            handler.release();
            FAIL() << "the teardown inside the notice never returned";
        }
        host->Stop();
        if (host->controller != nullptr)
            host->controller->setComponentHandler (nullptr);
        EXPECT_TRUE (WaitUntil ([&] { return handler->references == 1; }))
            << "the plug-in still holds the handler of the host that let it go: " << handler->references.load();
    }
}

/** The threads of this process now, by their kernel ids. */
std::set<pid_t> ThreadsNow()
{
    std::set<pid_t> threads;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/task"))
        threads.insert ((pid_t) std::stoi (entry.path().filename().string()));
    return threads;
}

/** A host that gave the plug-in no run loop is told on the plug-in's message thread, JUCE's thread for it, which
    starts with the plug-in's first instance, every time: not on a thread started later, nor on the host's own. Told
    on a thread of the plug-in's own besides, the host would run its UI-thread code there. */
TEST_F (Vst3Handler, AHostWithoutARunLoopIsToldOnThePluginsMessageThread)
{
    ASSERT_TRUE (Binary().existsAsFile());
    const auto before = ThreadsNow();
    ManualHost host (Binary());
    ASSERT_TRUE (host.ready) << "the bundle did not load through its factory";
    std::set<pid_t> startedWithTheInstance;
    for (const auto thread : ThreadsNow())
        if (before.count (thread) == 0)
            startedWithTheInstance.insert (thread);
    const Vst::ParamID members[] = { host.IdOf ("Attack fast"), host.IdOf ("Attack medium"), host.IdOf ("Attack slow") };

    std::mutex threadsLock;
    std::set<pid_t> told;
    CountingHandler handler;
    handler.onValuesChanged = [&] {
        const std::lock_guard<std::mutex> lock (threadsLock);
        told.insert (gettid());
    };
    host.controller->setComponentHandler (&handler);
    host.Play();
    for (const size_t on : { 1, 2, 0 })
    {
        const int toldBefore = handler.valuesChanged;
        host.Set (members[on], 1.0);
        ASSERT_TRUE (WaitUntil ([&] { return handler.valuesChanged > toldBefore; })) << "the host was never told";
    }
    host.Stop();
    host.controller->setComponentHandler (nullptr);
    const std::lock_guard<std::mutex> lock (threadsLock);
    ASSERT_EQ (told.size(), 1u) << "told on several threads";
    EXPECT_EQ (startedWithTheInstance.count (*told.begin()), 1u)
        << "told on a thread that did not start with the instance";
}

/** A host that gives the plug-in its run loop (its editor open in the host's window) is told on its own UI thread,
    the thread that runs the loop, every time. */
TEST_F (Vst3Handler, AHostThatGaveItsRunLoopIsToldOnItsUiThread)
{
    ASSERT_TRUE (Binary().existsAsFile());
    ManualHost host (Binary());
    ASSERT_TRUE (host.ready) << "the bundle did not load through its factory";
    const Vst::ParamID members[] = { host.IdOf ("Attack fast"), host.IdOf ("Attack medium"), host.IdOf ("Attack slow") };

    IgnoreXProtocolErrors();
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr) << "no X display";
    const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 800, 600, 0, 0, 0);
    XMapWindow (display, window);
    XFlush (display);

    RunLoopFrame frame;
    auto* view = host.controller->createView (Vst::ViewType::kEditor);
    ASSERT_NE (view, nullptr);
    view->setFrame (&frame);
    ASSERT_EQ (view->attached (reinterpret_cast<void*> (window), Steinberg::kPlatformTypeX11EmbedWindowID),
               Steinberg::kResultTrue);

    const auto uiThread = std::this_thread::get_id();
    std::atomic<int> elsewhere { 0 };
    CountingHandler handler;
    handler.onValuesChanged = [&] {
        if (std::this_thread::get_id() != uiThread)
            ++elsewhere;
    };
    host.controller->setComponentHandler (&handler);
    host.Play();
    for (const size_t on : { 1, 2, 0 })
    {
        SCOPED_TRACE (on);
        const int toldBefore = handler.valuesChanged;
        host.Set (members[on], 1.0);
        EXPECT_TRUE (frame.RunUntil ([&] { return handler.valuesChanged > toldBefore; })) << "the host was never told";
    }
    EXPECT_EQ (elsewhere.load(), 0) << "notices told on another thread than the host's UI thread";

    host.Stop();
    host.controller->setComponentHandler (nullptr);
    view->removed();
    view->setFrame (nullptr);
    view->release();
    XDestroyWindow (display, window);
    XCloseDisplay (display);
}

/** The host's part of `AHostThatQuitsWhileANoticeIsInItsHandlerWaitsForNothingOfOurs`, in a process of its own: a
    notice stays in the handler, and the host quits. */
TEST_F (Vst3Handler, DISABLED_QuitsWhileANoticeIsInItsHandler)
{
    ASSERT_TRUE (Binary().existsAsFile());
    // Left to the exit, as a host that quits leaves them.
    auto* host = new ManualHost (Binary());
    ASSERT_TRUE (host->ready) << "the bundle did not load through its factory";
    const auto medium = host->IdOf ("Attack medium");
    auto* handler = new CountingHandler();
    auto* inHandler = new juce::WaitableEvent();
    handler->onValuesChanged = [inHandler] {
        inHandler->signal();
        // Waits for the host's UI thread, which quits instead.
        juce::WaitableEvent().wait();
    };
    host->controller->setComponentHandler (handler);
    host->Play();
    host->Set (medium, 1.0);
    ASSERT_TRUE (inHandler->wait (20000)) << "the host was never told";
    std::exit (0);
}

/** A host that quits while a notice is in its handler (waiting for the host's UI thread, which quits instead) waits
    for nothing of the plug-in's: no thread of the plug-in's own is joined at exit. */
TEST_F (Vst3Handler, AHostThatQuitsWhileANoticeIsInItsHandlerWaitsForNothingOfOurs)
{
    juce::ChildProcess child;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    // The child's output is not read, so it goes nowhere: it never waits on a full pipe.
    ASSERT_TRUE (child.start (juce::StringArray { self, "--gtest_filter=Vst3Handler.DISABLED_QuitsWhileANoticeIsInItsHandler",
                                                  "--gtest_also_run_disabled_tests" },
                              0));
    // A bound for a broken build only: the quit itself takes milliseconds.
    const bool finished = child.waitForProcessToFinish (60000);
    if (! finished)
        child.kill();
    ASSERT_TRUE (finished) << "the host never finished quitting";
    EXPECT_EQ (child.getExitCode(), 0u);
}

/** A notice owed while the host swaps its handler through none is told to the next handler it sets: after a
    withdrawal while the block with the reports is still to come, and while the host swaps handlers every
    millisecond or two, every step of its automation is told. */
TEST_F (Vst3Handler, ANoticeOwedWhileTheHostSwapsItsHandlerIsToldToTheNextOne)
{
    ASSERT_TRUE (Binary().existsAsFile());
    ManualHost host (Binary());
    ASSERT_TRUE (host.ready) << "the bundle did not load through its factory";
    const Vst::ParamID members[] = { host.IdOf ("Attack fast"), host.IdOf ("Attack medium"), host.IdOf ("Attack slow") };
    for (const auto id : members)
        ASSERT_NE (id, (Vst::ParamID) -1);
    const auto holds = [&] (const char* name) {
        return (bool) SaveComponentState (*host.component).getChildWithName ("pt").getChildWithName ("pd")[name];
    };

    CountingHandler first, second;
    host.controller->setComponentHandler (&first);
    host.Play();
    host.Set (members[2], 1.0);
    ASSERT_TRUE (WaitUntil ([&] { return first.valuesChanged > 0; })) << "the first handler was never told";

    // Withdrawn before the block that reports "Attack slow" switched off has gone out; no step follows.
    ASSERT_TRUE (host.Pause());
    const auto offReports = host.OutputsOf (members[2]).size();
    host.Set (members[1], 1.0);
    ASSERT_TRUE (WaitUntil ([&] { return holds ("attack_medium") && ! holds ("attack_slow"); }))
        << "the instance did not take the step";
    host.controller->setComponentHandler (nullptr);
    host.paused = false;
    ASSERT_TRUE (WaitUntil ([&] { return host.OutputsOf (members[2]).size() > offReports; }))
        << "the member switched off was not reported";
    host.HandOnOutputs();
    host.controller->setComponentHandler (&second);
    EXPECT_TRUE (WaitUntil ([&] { return second.valuesChanged > 0; })) << "the owed notice was dropped";

    // The host swaps its handlers on a thread of its own while its automation steps through the members.
    std::atomic<bool> swapping { true };
    std::thread swapper ([&] {
        Vst::IComponentHandler* const order[] = { &first, nullptr, &second, nullptr };
        for (size_t i = 0; swapping; ++i)
        {
            host.controller->setComponentHandler (order[i % 4]);
            juce::Thread::sleep (1 + (int) (i % 2));
        }
        host.controller->setComponentHandler (&second);
    });
    constexpr int STEPS = 24;
    int toldSteps = 0;
    for (int step = 0; step < STEPS; ++step)
    {
        const int toldBefore = first.valuesChanged + second.valuesChanged;
        host.Set (members[(size_t) step % 3], 1.0);
        if (! WaitUntil ([&] {
                host.HandOnOutputs();
                return first.valuesChanged + second.valuesChanged > toldBefore;
            }))
            break;
        ++toldSteps;
    }
    swapping = false;
    swapper.join();
    EXPECT_EQ (toldSteps, STEPS) << "a step's notice was dropped while the host swapped its handlers";

    host.Stop();
    host.controller->setComponentHandler (nullptr);
    EXPECT_EQ (first.references.load(), 1) << "the plug-in still holds a withdrawn handler";
    EXPECT_EQ (second.references.load(), 1) << "the plug-in still holds a withdrawn handler";
}

/** The default a host reads for each bound parameter (its reset to default) is the one the module declares, as
    the instance starts with it: the gain knob's 1.0 of 0..4 among them. */
TEST_F (Vst3Handler, EveryBoundParameterGivesTheHostTheDefaultTheModuleDeclares)
{
    ASSERT_TRUE (Binary().existsAsFile());
    ManualHost host (Binary());
    ASSERT_TRUE (host.ready) << "the bundle did not load through its factory";

    for (const auto& c : MODULE_DEFAULTS)
    {
        SCOPED_TRACE (c.title);
        const auto id = host.IdOf (c.title);
        ASSERT_NE (id, (Vst::ParamID) -1);
        Vst::ParameterInfo info {};
        for (Steinberg::int32 i = 0; i < host.controller->getParameterCount(); ++i)
            if (host.controller->getParameterInfo (i, info) == Steinberg::kResultOk && info.id == id)
                break;
        EXPECT_NEAR (info.defaultNormalizedValue, c.normalized, 1.0e-6);
        EXPECT_NEAR (host.controller->getParamNormalized (id), c.normalized, 1.0e-6)
            << "the instance does not start at its default";
    }
}

/** A host told that values changed reads them from the edit controller at once, before it has handed the blocks'
    output changes back to it (JUCE's hosting hands them on at a timer of its own, which a busy machine delays past
    the notice): every radio member reads as the instance holds it, and handing the older output changes on later
    changes nothing. */
TEST_F (Vst3Handler, AHostToldThatValuesChangedReadsThemBeforeHandingTheBlocksOutputsOn)
{
    ASSERT_TRUE (Binary().existsAsFile());
    ManualHost host (Binary());
    ASSERT_TRUE (host.ready) << "the bundle did not load through its factory";
    const Vst::ParamID members[] = { host.IdOf ("Attack fast"), host.IdOf ("Attack medium"), host.IdOf ("Attack slow") };
    const char* const controls[] = { "attack_fast", "attack_medium", "attack_slow" };
    for (const auto id : members)
        ASSERT_NE (id, (Vst::ParamID) -1);

    CountingHandler handler;
    host.controller->setComponentHandler (&handler);
    host.Play();

    const auto controllerReads = [&] (size_t on) {
        for (size_t i = 0; i < 3; ++i)
            if (host.controller->getParamNormalized (members[i]) != (i == on ? 1.0 : 0.0))
                return false;
        return true;
    };
    const auto instanceHolds = [&] (size_t on) { return InstanceHoldsOnlyMember (*host.component, controls, on); };
    const auto reads = [&] {
        return juce::String (host.controller->getParamNormalized (members[0])) + " "
               + juce::String (host.controller->getParamNormalized (members[1])) + " "
               + juce::String (host.controller->getParamNormalized (members[2]));
    };

    for (const size_t on : { 2, 1, 0, 2 })
    {
        SCOPED_TRACE (controls[on]);
        const int toldBefore = handler.valuesChanged;
        host.Set (members[on], 1.0);
        EXPECT_TRUE (WaitUntil ([&] {
            return handler.valuesChanged > toldBefore && instanceHolds (on) && controllerReads (on);
        })) << reads();
        host.HandOnOutputs();
        EXPECT_TRUE (controllerReads (on)) << "after the outputs were handed on: " << reads();
    }

    host.Stop();
    host.controller->setComponentHandler (nullptr);
}

/** A host in Ardour's order of calls (its transport rolling, and stopped) switches the attack radio group's members
    on one after another through its blocks alone. Told that values changed once the members switched off have gone
    out, it reads every parameter from the edit controller and keeps what differs from its own view: the member it
    has just switched on reads on there too, though the host has not set it on the edit controller yet, so every
    member reads as the instance holds it after every step, and the host hands nothing stale back to the instance. */
TEST_F (Vst3Handler, AHostThatSetsValuesThroughItsBlocksAloneReadsEveryRadioMemberAsTheInstanceHoldsIt)
{
    ASSERT_TRUE (Binary().existsAsFile());
    const char* const controls[] = { "attack_fast", "attack_medium", "attack_slow" };
    for (const bool rolling : { true, false })
    {
        SCOPED_TRACE (rolling ? "transport rolling" : "transport stopped");
        ManualHost host (Binary());
        ASSERT_TRUE (host.ready) << "the bundle did not load through its factory";
        const Vst::ParamID members[] = { host.IdOf ("Attack fast"), host.IdOf ("Attack medium"),
                                         host.IdOf ("Attack slow") };
        for (const auto id : members)
            ASSERT_NE (id, (Vst::ParamID) -1);

        ViewKeepingHost ardour (host);
        host.rolling = rolling;
        host.controller->setComponentHandler (&ardour);
        host.Play();

        const auto instanceHolds = [&] (size_t on) { return InstanceHoldsOnlyMember (*host.component, controls, on); };
        // "Attack fast" is on at the start.
        for (const size_t on : { 1, 0, 2, 1, 0 })
        {
            SCOPED_TRACE (controls[on]);
            const int servedBefore = ardour.served;
            ardour.Set (members[on], 1.0);
            EXPECT_TRUE (WaitUntil ([&] { return ardour.served > servedBefore && instanceHolds (on); }))
                << "the host was not told of the member switched off";
            for (size_t i = 0; i < 3; ++i)
                EXPECT_EQ (ardour.Read (members[i]), i == on ? 1.0 : 0.0)
                    << controls[i] << "; handed back: " << ardour.HandedBack();
        }
        EXPECT_TRUE (ardour.HandedBack().isEmpty()) << "handed back: " << ardour.HandedBack();

        // The member that is on cannot be switched off alone: the host that sets it off reads it on again.
        ardour.Set (members[0], 0.0);
        EXPECT_TRUE (WaitUntil ([&] { return ardour.Read (members[0]) == 1.0; }))
            << "the host keeps the member off that the instance holds on";
        EXPECT_TRUE (instanceHolds (0));
        host.Stop();
        EXPECT_GE (host.blocksWithValues.load(), 5);
        EXPECT_EQ (host.heapCallsInBlocksWithValues.load(), 0) << "the plug-in used the heap while it took values";
    }
}

/** The notice waits for the block that sent the reports handed over last. Reports handed over after a block had sent
    earlier ones, while the notice waited, were told before they went out, and the host read the values from
    before them; when their block came, nothing told the host again. */
TEST (Vst3ValuesChangedNotice, WaitsForTheBlockThatSentTheReportsHandedOverLast)
{
    CountingHandler handler;
    {
        Vst3ValuesChanged notice ([] { return false; });
        notice.SetHandler (&handler);
        notice.Arm (1);
        notice.Sent (1);
        notice.Arm (2);
        // Nothing to wait for but time: the old rule told after two looks.
        EXPECT_FALSE (PumpUntil ([&] { return handler.valuesChanged.load() > 0; }, 10 * Vst3ValuesChanged::POLL_MS))
            << "told before the reports handed over last went out";

        notice.Sent (2);
        EXPECT_TRUE (PumpUntil ([&] { return handler.valuesChanged.load() > 0; }, 20000)) << "never told";
        EXPECT_EQ (handler.valuesChanged.load(), 1);
        notice.Stop();
    }
    EXPECT_EQ (handler.references.load(), 1) << "the notice kept a reference to the handler";
}
