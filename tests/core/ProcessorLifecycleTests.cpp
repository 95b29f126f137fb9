#include "core/base/HeapTrimmer.h"
#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "displays/SoundManager.h"
#include "editor/GuiManager.h"
#include "gui/KXContainer.h"
#include "gui/KXLookAndFeel.h"
#include "gui/ResourceManager.h"
#include "gui/SafeDialogManager.h"
#include "gui/SVNCache.h"
#include "online/KXInternet.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"
#include "presets/PresetSearchHeader.h"
#include "presets/SavePresetWindow.h"
#include "store/Catalog.h"
#include "support/CapturingLogger.h"
#include "support/NullModule.h"
#include "support/TempHome.h"
#include "support/ThreadCount.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
/** Number of this process's threads whose name starts with `name` (Linux keeps 15 characters of a name). */
std::unique_ptr<KxpluginAudioProcessor> CreateInstance()
{
    return std::unique_ptr<KxpluginAudioProcessor> (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
}

class ProcessorLifecycle : public TempHome
{
protected:
    void TearDown() override
    {
        instances.clear();
        ASSERT_EQ (KXPrefs::getWithoutCreating(), nullptr) << "an instance outlived its test";
        TempHome::TearDown();
    }

    juce::File PluginFolder() const { return ProductFolder().getChildFile ("Plugin"); }

    CapturingLogger log;
    std::map<char, std::unique_ptr<KxpluginAudioProcessor>> instances;
};
} // namespace

TEST_F (ProcessorLifecycle, StartUpAndTeardownRunInOrder)
{
    auto processor = CreateInstance();
    const auto lines = log.Lines();

    const char* startUp[] = {
        "Instance type = Undefined",
        "Host = ",
        "Host Path =",
        "Executable Path = ",
        "Instance ID = (1) STARTING UP Plinkett 72Q: wrapper type = Undefined",
        "Brisel Audio Server -> https://",
        "KxpluginAudioProcessor::HandleCommandLineIfStandalone() - enter",
        "KxpluginAudioProcessor::HandleCommandLineIfStandalone() - exit",
        "PresetDB::Load() enter",
        "PresetDB::Load() exit",
        "Catalog::ReadCatalog() ",
        "KXInternet::Start - enter",
        "KXInternet::Start - exit",
    };
    int at = 0;
    for (auto* prefix : startUp)
    {
        SCOPED_TRACE (prefix);
        const int found = log.IndexOfPrefix (prefix, at);
        ASSERT_GE (found, at) << lines.joinIntoString ("\n");
        at = found + 1;
    }

    EXPECT_EQ (processor->getParameters().size(), KxpluginAudioProcessor::NUM_PLACEHOLDER_PARAMETERS);
    EXPECT_EQ (processor->GetCore()->GetGuiManager()->GetContainer()->mPlaceholderParameters.size(), 512);
    EXPECT_EQ (processor->GetCore()->GetInstanceDescriptor(), "Undefined ID:1");
    EXPECT_EQ (KXPrefs::get()->mProductName, "Plinkett 72Q");
    EXPECT_EQ (KXPrefs::get()->mPresetExtension, "qz731preset");
    EXPECT_TRUE (KXPrefs::get()->mIsInstrument);
    EXPECT_FALSE (KXPrefs::get()->mHasCables);
    EXPECT_TRUE (PluginFolder().isDirectory());
    EXPECT_TRUE (ProductFolder().getChildFile ("Cache/Images").isDirectory());
    EXPECT_TRUE (ProductFolder().getChildFile ("Cache/Sounds").isDirectory());

    const auto thumbnailCache = KXSoundManager::GetThumbnailCacheFileLocation();
    log.Clear();
    processor.reset();

    const char* teardown[] = {
        "~KxpluginAudioProcessor Enter",
        "Instance ID = (1) SHUTTING DOWN Plinkett 72Q: wrapper type = Undefined",
        "GuiManager::OnShutDown() ENTER",
        "GuiManager::OnShutDown() EXIT",
        "~KxpluginAudioProcessor EXIT",
        "~KXPrefs() Final exit",
    };
    at = 0;
    for (auto* text : teardown)
    {
        SCOPED_TRACE (text);
        const int found = log.IndexOf (text, at);
        ASSERT_GE (found, at) << log.Lines().joinIntoString ("\n");
        at = found + 1;
    }
    EXPECT_TRUE (thumbnailCache.existsAsFile());
}

TEST_F (ProcessorLifecycle, FirstInstanceRuleAcrossSequences)
{
    // Each step creates (+) or deletes (-) an instance; after it the process-wide state must match.
    struct Step { char op; char name; bool startsAsFirst; int liveCount; };
    const Step steps[] = {
        { '+', 'A', true, 1 },  { '+', 'B', false, 2 }, { '-', 'A', false, 1 }, { '+', 'C', false, 2 },
        { '-', 'B', false, 1 }, { '-', 'C', false, 0 }, { '+', 'D', true, 1 },  { '+', 'E', false, 2 },
        { '-', 'E', false, 1 }, { '-', 'D', false, 0 },
    };

    // The process-wide objects, as the first instance made them: later instances must find the same ones.
    auto processWide = [] {
        return std::vector<const void*> { KXPrefs::getWithoutCreating(),         ResourceManager::getWithoutCreating(),
                                          KXInternet::getWithoutCreating(),      SafeDialogManager::getWithoutCreating(),
                                          SVNCache::getWithoutCreating(),        KXLookAndFeel::getWithoutCreating(),
                                          PresetManager::presetDB };
    };
    std::vector<const void*> madeByFirst;

    for (auto& step : steps)
    {
        SCOPED_TRACE (juce::String::charToString (step.op) + juce::String::charToString (step.name));
        log.Clear();

        if (step.op == '+')
        {
            instances[step.name] = CreateInstance();
            EXPECT_EQ (log.Count ("PresetDB::Load() enter"), step.startsAsFirst ? 1 : 0);
            // Every instance starts the store client and reads the catalog cache again; only a lone instance has
            // the catalog written back when the client goes.
            EXPECT_EQ (log.Count ("KXInternet::Start - enter"), 1);
            EXPECT_GE (log.IndexOfPrefix ("Catalog::ReadCatalog() "), 0);
            // Set by the instance that started the client and kept by later ones: the shared catalog is written back
            // when the last instance goes, whichever one that is.
            EXPECT_TRUE (KXInternet::get()->mCatalog.bWriteCatalogOnDestroy);
            EXPECT_EQ (log.Count ("KxpluginAudioProcessor::HandleCommandLineIfStandalone() - enter"),
                       step.startsAsFirst ? 1 : 0);
            EXPECT_EQ (log.IndexOfPrefix ("Instance type = ") >= 0, true);

            auto* core = instances[step.name]->GetCore();
            // Only the first instance makes the tooltip window, with the first message after its start-up.
            if (core->mInstanceNumber == 1)
                EXPECT_TRUE (PumpMessagesUntil ([core] { return core->HasTooltipWindow(); }));
            else
                EXPECT_FALSE (core->HasTooltipWindow());
            EXPECT_EQ (instances[step.name]->getParameters().size(), 512);
            EXPECT_FALSE (core->GetGuiManager()->GetPresetManager()->GetSaveWindow().mTypeLabel.isVisible());
        }
        else
        {
            instances.erase (step.name);
        }

        const bool alive = step.liveCount > 0;
        if (step.startsAsFirst)
            madeByFirst = processWide();
        for (size_t i = 0; i < madeByFirst.size(); ++i)
        {
            SCOPED_TRACE ("process-wide object " + juce::String ((int) i));
            EXPECT_EQ (processWide()[i], alive ? madeByFirst[i] : nullptr);
            EXPECT_NE (madeByFirst[i], nullptr);
        }
        EXPECT_EQ (KXPrefs::InstanceCount(), step.liveCount);
        EXPECT_EQ (KXPrefs::getWithoutCreating() != nullptr, alive);
        EXPECT_EQ (KXInternet::getWithoutCreating() != nullptr, alive);
        EXPECT_EQ (KXInternet::InstanceCount(), step.liveCount);
        EXPECT_EQ (ResourceManager::getWithoutCreating() != nullptr, alive);
        EXPECT_EQ (ResourceManager::InstanceCount(), step.liveCount);
        // The shared look and feel keeps its built-in art in the cache while any instance lives.
        EXPECT_EQ (SVNCache::InstanceCount(), step.liveCount + (alive ? 1 : 0));
        EXPECT_EQ (SafeDialogManager::InstanceCount(), step.liveCount);
        EXPECT_EQ (PresetManager::presetDB != nullptr, alive);
        EXPECT_EQ (zePresetDB.load(), PresetManager::presetDB);
        // One scanner for the process: the first instance's load starts it, it scans once and ends, and a deleted
        // database has already joined it. A scan started again right after one ended may meet the ended thread
        // still in the task list for a moment (threads are detached), so a second name must be gone soon.
        for (int tries = 0; tries < 100 && ThreadsNamed ("Preset Scanner") > 1; ++tries)
            juce::Thread::sleep (10);
        EXPECT_LE (ThreadsNamed ("Preset Scanner"), 1);
        if (alive)
        {
            EXPECT_TRUE (PresetManager::presetDB->ScannerWasStarted());
            EXPECT_TRUE (PumpMessagesUntil ([] { return ! PresetManager::presetDB->IsScanning(); }));
        }
        // An ended thread leaves the task list a moment after it returns. (A poll with a deadline that delivers no
        // messages, so that nothing a message starts can come between.)
        for (int tries = 0; tries < 500 && ThreadsNamed ("Preset Scanner") != 0; ++tries)
            juce::Thread::sleep (10);
        EXPECT_EQ (ThreadsNamed ("Preset Scanner"), 0);
        if (alive)
        {
            // Linux cannot show this 16-character name, so the worker is checked through its owner.
            EXPECT_TRUE (KXInternet::get()->isThreadRunning());
            EXPECT_EQ (KXInternet::get()->getThreadName(), "Internet Monitor");
            // Nobody is signed in: the start-up actions wait for a sign-in.
            const juce::ScopedLock sl (KXInternet::get()->mLock);
            EXPECT_EQ (KXInternet::get()->actionQueue,
                       juce::StringArray ({ "getUserInfo", "getCatalogAndUserProductAtSameTime", "getUserStoreView",
                                            "getCart", "getNotifications" }));
        }
    }
}

TEST_F (ProcessorLifecycle, PackageThatFailsToLoadIsDeletedAndFetchedAgain)
{
    ASSERT_TRUE (PluginFolder().createDirectory());
    const auto package = PluginFolder().getChildFile ("plugindatafile");
    ASSERT_TRUE (package.replaceWithText ("not a module package"));

    auto processor = CreateInstance();

    EXPECT_GE (log.IndexOf ("Failed to load module. Deleting and attempting redownload."), 0);
    EXPECT_FALSE (package.exists());
    // Signed out, with an empty catalog, nothing can be queued yet: the library's arrival fetches the module.
    EXPECT_FALSE (KXInternet::get()->IsCurrentlyDownloading ("7426"));
    EXPECT_EQ (processor->getParameters().size(), 512);
    EXPECT_EQ (processor->GetCore()->mModule, nullptr);
}

TEST_F (ProcessorLifecycle, NoPackageLoadsNothingAndFetchesNothing)
{
    auto processor = CreateInstance();

    EXPECT_LT (log.IndexOf ("Failed to load module. Deleting and attempting redownload."), 0);
    EXPECT_TRUE (KXInternet::get()->CurrentProductDownloading().isEmpty());
    EXPECT_EQ (processor->getParameters().size(), 512);
}

TEST_F (ProcessorLifecycle, APendingModuleUpdateThatIsNoSignedPackageIsRefusedAndFetchedAgain)
{
    ASSERT_TRUE (PluginFolder().createDirectory());
    const auto update = PluginFolder().getChildFile ("plugindatafile_update");
    ASSERT_TRUE (update.replaceWithText ("new package bytes"));

    auto processor = CreateInstance();

    EXPECT_FALSE (update.exists());
    EXPECT_GE (log.IndexOf ("Update found - initiating plugin replacement."), 0);
    EXPECT_GE (log.IndexOfPrefix ("Catalog: refusing module update"), 0);
    EXPECT_LT (log.IndexOf ("Updated plugin successfully replaced!"), 0);
    EXPECT_FALSE (KXInternet::get()->IsCurrentlyDownloading ("7426")) << "signed out";
}

TEST_F (ProcessorLifecycle, AValidPendingModuleUpdateReplacesThePackageAndLoads)
{
    ASSERT_TRUE (PluginFolder().createDirectory());
    const auto update = PluginFolder().getChildFile ("plugindatafile_update");
    ASSERT_TRUE (juce::File (PLINKETT_PACKAGE_PATH).copyFileTo (update));

    auto processor = CreateInstance();

    EXPECT_FALSE (update.exists());
    EXPECT_GE (log.IndexOf ("Updated plugin successfully replaced!"), 0);
    EXPECT_TRUE (PluginFolder().getChildFile ("plugindatafile").existsAsFile());
    EXPECT_FALSE (PluginFolder().getChildFile ("plugindatafile_previous").exists()) << "nothing left behind";
    EXPECT_NE (processor->GetCore()->mModule, nullptr);
    EXPECT_TRUE (KXInternet::get()->CurrentProductDownloading().isEmpty());
}

TEST_F (ProcessorLifecycle, DamagedCachesAreIgnored)
{
    const auto cache = ProductFolder().getChildFile ("Cache");
    ASSERT_TRUE (cache.createDirectory());

    struct Case { const char* name; juce::MemoryBlock thumbs; juce::MemoryBlock catalog; };
    const Case cases[] = {
        { "empty", {}, {} },
        { "garbage", juce::MemoryBlock ("\x01\x02\x03garbage", 10), juce::MemoryBlock ("garbage", 7) },
        { "claims more than it holds", juce::MemoryBlock ("ThmC\xff\xff\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00"
                                                          "\xff\xff\xff\xff\xff\xff\xff\x7f", 24),
          juce::MemoryBlock ("catalog\x00\x04\xff\xff\xff\x7f", 12) },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (cache.getChildFile ("KXSoundsThumb.db").replaceWithData (c.thumbs.getData(), c.thumbs.getSize()));
        ASSERT_TRUE (cache.getChildFile ("Catalog.db").replaceWithData (c.catalog.getData(), c.catalog.getSize()));

        auto processor = CreateInstance();
        EXPECT_EQ (KXInternet::get()->mCatalog.NumItems(), 0);
        EXPECT_EQ (processor->getParameters().size(), 512);
    }
}

TEST_F (ProcessorLifecycle, ModuleTimersLogAndRun)
{
    auto processor = CreateInstance();
    auto* core = processor->GetCore();
    log.Clear();
    // The store client's thread may log meanwhile: only the timer lines count here.
    const auto timerLines = [this] {
        juce::StringArray lines;
        for (const auto& line : log.Lines())
            if (line.contains ("GUI timer"))
                lines.add (line);
        return lines;
    };

    EXPECT_FALSE (core->IsModuleTimerRunning (3));
    core->StartModuleTimer (0, 100);
    core->StartModuleTimer (7, 20);
    EXPECT_TRUE (core->IsModuleTimerRunning (0));
    EXPECT_TRUE (core->IsModuleTimerRunning (7));
    EXPECT_EQ (timerLines(), juce::StringArray ({ "Starting GUI timer (100 ms)." }));

    core->StopModuleTimer (7);
    core->StopModuleTimer (0);
    EXPECT_FALSE (core->IsModuleTimerRunning (7));
    EXPECT_FALSE (core->IsModuleTimerRunning (0));
    EXPECT_EQ (timerLines(), juce::StringArray ({ "Starting GUI timer (100 ms).", "Stopping GUI timer." }));

    // A tick without a module object is dropped. A dropped tick shows nothing: the fixed wait lets the 1 ms timer
    // tick many times, and the check is that none of them reaches a module that is not there.
    core->StartModuleTimer (5, 1);
    PumpMessagesFor (30);
}

namespace
{
/** A module object that only records its timer ticks. */
class TickRecorder : public NullModule
{
public:
    void OnTimer (int timerId) override { ticks.push_back (timerId); }

    std::vector<int> ticks;
};
} // namespace

TEST_F (ProcessorLifecycle, ModuleTimersTickIntoTheModule)
{
    auto processor = CreateInstance();
    auto* core = processor->GetCore();
    TickRecorder module;
    core->mModule = &module;

    core->StartModuleTimer (-3, 5);
    core->StartModuleTimer (12, 5);
    const bool ticked = PumpMessagesUntil ([&] {
        return std::count (module.ticks.begin(), module.ticks.end(), -3) >= 2
               && std::count (module.ticks.begin(), module.ticks.end(), 12) >= 2;
    });
    core->StopModuleTimer (-3);
    core->StopModuleTimer (12);
    core->mModule = nullptr;
    EXPECT_TRUE (ticked);
}

TEST_F (ProcessorLifecycle, PresetSearchHeaderLosesItsFilterRow)
{
    auto processor = CreateInstance();
    auto& header = processor->GetCore()->GetGuiManager()->GetPresetManager()->GetSearchHeader();

    EXPECT_FALSE (header.mAll.isVisible());
    EXPECT_FALSE (header.mFX.isVisible());
    EXPECT_FALSE (header.mInsts.isVisible());
    EXPECT_EQ (header.mSearch.getY(), 22);
    EXPECT_EQ (header.mPin.getY(), 22);
    EXPECT_EQ (header.getHeight(), 43);

    header.HidePresetTypeFilters();
    EXPECT_EQ (header.mSearch.getY(), 22);
    EXPECT_EQ (header.getHeight(), 43);
}

TEST_F (ProcessorLifecycle, FreedPagesAreGivenBackAfterTheTeardownNotWithinIt)
{
    const int before = HeapTrimmer::TrimsRun();
    CreateInstance().reset();
    EXPECT_EQ (HeapTrimmer::TrimsRun(), before) << "the teardown gives the pages back on its own thread, later";

    // Another start and stop within the quiet: one trim for both.
    CreateInstance().reset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (HeapTrimmer::TrimsRun() == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    EXPECT_EQ (HeapTrimmer::TrimsRun(), before + 1);
}
