// Readers of hostile inputs at the sizes that once took minutes: a host state with 80,000 MIDI mappings restored into
// an instance with the project's module (and saved again), a preset file with 20,000 mappings dropped on the
// instance (the time until its message thread is free again), a start of the preset database with 20,000 favourites
// over a collection of 20,000 presets, and the settings file with 4,000 keys nested in a value or held as markup in
// values, read and saved. Each is timed once per iteration; the goal for each is under GOAL_SECONDS. With --check the
// program fails when a goal is missed or a restore followed by a save does not give a state of the same size.

#include "BenchHome.h"
#include "MessageLoop.h"
#include "StartHarness.h"

#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManager.h"
#include "gui/KXComponent.h"
#include "gui/KXContainer.h"
#include "online/KXInternet.h"
#include "prefs/KXApplicationProperties.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
constexpr double GOAL_SECONDS = 0.5;
constexpr int MAPPINGS = 80000;
/** Half of a state's mappings are global: a preset saved from it holds the other half. */
constexpr int DROPPED_PRESET_MAPPINGS = 20000;
constexpr int FAVORITES = 20000;
constexpr int SETTINGS_KEYS = 4000;

/** The slowest iteration of each case, and whether every restore and save kept the state's size. */
std::map<std::string, double> slowestSeconds;
bool sizesKept = true;

void Note (const char* name, double seconds)
{
    auto& slowest = slowestSeconds[name];
    slowest = juce::jmax (slowest, seconds);
}

struct Listener : juce::ActionListener
{
    void actionListenerCallback (const juce::String&) override {}
} listener;

juce::MemoryBlock SaveState (juce::AudioProcessor& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return state;
}

/** The instance's own state with `count` MIDI mappings of the panel's controls in its preset, half of them
    global, as a state a host kept. */
juce::MemoryBlock StateWithMappings (juce::AudioProcessor& instance, int count)
{
    juce::StringArray controls;
    if (auto* container = static_cast<KxpluginAudioProcessor&> (instance).GetCore()->GetGuiManager()->GetContainer())
        for (int i = 0; i < container->GetNumKXComponents(); ++i)
            if (auto component = container->GetKXComponentAt (i); component != nullptr && component->name.isNotEmpty())
                controls.addIfNotAlreadyThere (component->name);
    if (controls.isEmpty())
        controls.add ("no control");

    const auto saved = SaveState (instance);
    auto tree = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    auto mappings = tree.getChildWithName ("pt").getOrCreateChildWithName ("mappings", nullptr);
    for (int i = 0; i < count; ++i)
    {
        const auto message = juce::MidiMessage::controllerEvent (1 + (i / 128) % 16, i % 128, 0);
        juce::ValueTree child ("c_" + juce::String (i));
        child.setProperty ("controlName", controls[i % controls.size()], nullptr);
        child.setProperty ("controller_min", 0.0, nullptr);
        child.setProperty ("controller_max", 1.0, nullptr);
        child.setProperty ("controlType", 1, nullptr);
        child.setProperty ("curve", 0.0, nullptr);
        child.setProperty ("isGlobal", i % 2 == 0, nullptr);
        child.setProperty ("data", juce::MemoryBlock (message.getRawData(), (size_t) message.getRawDataSize()), nullptr);
        mappings.appendChild (child, nullptr);
    }
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

void BM_HostState_Restore80kMappings (benchmark::State& state)
{
    std::unique_ptr<juce::AudioProcessor> instance (createPluginFilter());
    if (! PlayUntilSounding (*instance))
    {
        state.SkipWithError ("the module did not load");
        return;
    }
    const auto hostile = StateWithMappings (*instance, MAPPINGS);
    // The first round trip brings the mappings to the form a save writes; every later one must keep its size.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    instance->setStateInformation (hostile.getData(), (int) hostile.getSize());
    auto previous = SaveState (*instance);
    Note ("first restore and save of a state with 80,000 mappings",
          (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0);
    for (auto _ : state)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        instance->setStateInformation (previous.getData(), (int) previous.getSize());
        const auto saved = SaveState (*instance);
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        Note ("restore and save a state with 80,000 mappings", seconds);
        state.SetIterationTime (seconds);
        if (saved.getSize() != previous.getSize())
            sizesKept = false;
        previous = saved;
    }
    state.counters["stateMB"] = (double) previous.getSize() / (1024.0 * 1024.0);
    state.counters["hostileStateMB"] = (double) hostile.getSize() / (1024.0 * 1024.0);
    instance.reset();
    while (juce::dispatchNextMessageOnSystemQueue (true)) {}
}

void BM_Editor_DropPresetWith20kMappings (benchmark::State& state)
{
    // The instance asks for a sign-in once its messages run; that window is no part of the drop.
    struct NoSignInWindow
    {
        NoSignInWindow() { KXInternet::SuppressLoginWindowForTesting (true); }
        ~NoSignInWindow() { KXInternet::SuppressLoginWindowForTesting (false); }
    } noSignInWindow;
    std::unique_ptr<juce::AudioProcessor> instance (createPluginFilter());
    if (! PlayUntilSounding (*instance))
    {
        state.SkipWithError ("the module did not load");
        return;
    }
    auto* core = static_cast<KxpluginAudioProcessor&> (*instance).GetCore();
    const auto hostile = StateWithMappings (*instance, 2 * DROPPED_PRESET_MAPPINGS);
    instance->setStateInformation (hostile.getData(), (int) hostile.getSize());

    // Saved inside the user's presets, as a preset file holds the current sound, so that a drop only loads it.
    TPresetStruct record;
    record.collection = "User Presets";
    record.category = "Drops";
    record.name = record.displayName = "Many Mappings";
    record.location = core->GetPresetManager()->GetFilePathForSave (record.collection, record.category, record.name,
                                                                    false);
    if (! core->GetPresetManager()->SavePreset (record, false))
    {
        state.SkipWithError ("the preset was not saved");
        return;
    }
    while (juce::dispatchNextMessageOnSystemQueue (true)) {}
    state.counters["presetMB"] = (double) juce::File (record.location).getSize() / (1024.0 * 1024.0);

    for (auto _ : state)
    {
        core->mPresetModified = false;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        core->GetGuiManager()->filesDropped ({ record.location }, 10, 10);
        while (juce::dispatchNextMessageOnSystemQueue (true)) {}
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        Note ("drop a preset with 20,000 mappings", seconds);
        state.SetIterationTime (seconds);
    }
    instance.reset();
    while (juce::dispatchNextMessageOnSystemQueue (true)) {}
}

/** A cache of one collection of `count` presets in one category, and a favourites file naming each: half by id,
    half by names only (an id the cache does not know), as an older file names them. */
void WriteFavoritesHome (int count)
{
    const juce::File user (PresetDB::GetDefaultPresetFolder());
    user.createDirectory();
    juce::ValueTree root ("Collection");
    root.setProperty ("Collection_ID", juce::Uuid().toString(), nullptr);
    root.setProperty ("Collection_Name", "Big", nullptr);
    juce::ValueTree tree ("Collection_PresetTree");
    juce::ValueTree category ("Pads");
    juce::ValueTree favorites ("Favorites");
    for (int i = 0; i < count; ++i)
    {
        const auto name = "Preset " + juce::String (i);
        juce::ValueTree entry { juce::Identifier (name) };
        entry.setProperty ("id", "id-" + juce::String (i), nullptr);
        entry.setProperty ("location", user.getChildFile ("Big/Pads/" + name + ".qz731preset").getFullPathName(),
                           nullptr);
        category.appendChild (entry, nullptr);

        juce::ValueTree favorite ("f" + juce::String (i));
        favorite.setProperty ("id", i % 2 == 0 ? "id-" + juce::String (i) : juce::String ("stale"), nullptr);
        favorite.setProperty ("name", name, nullptr);
        favorite.setProperty ("category", "Pads", nullptr);
        favorite.setProperty ("collection", "Big", nullptr);
        favorites.appendChild (favorite, nullptr);
    }
    tree.appendChild (category, nullptr);
    root.appendChild (tree, nullptr);
    juce::FileOutputStream cache (user.getChildFile ("Big.presetdb"));
    root.writeToStream (cache);

    juce::ValueTree stuff ("Stuff");
    stuff.appendChild (favorites, nullptr);
    if (auto xml = stuff.createXml())
    {
        juce::MemoryOutputStream bytes;
        bytes.writeString (xml->toString());
        user.getChildFile ("Favorites-And-Recents.xml").replaceWithData (bytes.getData(), bytes.getDataSize());
    }
}

void BM_PresetDB_StartWith20kFavorites (benchmark::State& state)
{
    KXPrefs::get()->mPresetExtension = "qz731preset";
    KXPrefs::get()->mProductFolderName = "Plinkett 72Q";
    for (auto _ : state)
    {
        // Written again for each start: the scan that follows prunes entries whose files are not there.
        WriteFavoritesHome (FAVORITES);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        auto* db = PresetDB::Attach (&listener);
        db->Load();
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        Note ("start the preset database with 20,000 favourites", seconds);
        state.SetIterationTime (seconds);
        if (db->GetFavorites().size() != FAVORITES)
            state.SkipWithError ("not every favourite was found");
        while (db->IsScanning())
            juce::Thread::sleep (1);
        PresetDB::Detach (&listener);
    }
    while (KXPrefs::getWithoutCreating() != nullptr)
        KXPrefs::ReleaseInstance();
}

/** Starts the preferences as an instance does, on the settings file of the home. */
KXPrefs* StartPrefs()
{
    KXPrefs::SetStoreAccountLink (&KXInternet::AccountLink());
    KXPrefs::AddInstance();
    auto* prefs = KXPrefs::get();
    prefs->mProductName = "Plinkett 72Q";
    prefs->mProductFolderName = "Plinkett 72Q";
    juce::PropertiesFile::Options options;
    options.applicationName = prefs->mProductName;
    options.filenameSuffix = ".settings";
    options.folderName = "BriselAudio/" + prefs->mProductFolderName + "/Settings";
    options.millisecondsBeforeSaving = 0;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    prefs->mAppProperties->setStorageParameters (options);
    return prefs;
}

juce::File SettingsPath()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("BriselAudio/Plinkett 72Q/Settings/Plinkett 72Q.settings");
}

/** 4,000 keys nested in one value (arg 0) or 4,000 values holding markup (arg 1). Written into a stream: a string
    grown piece by piece is copied whole at each piece. */
juce::String HostileSettings (bool markup)
{
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n<VALUE name=\"KnobStyle\" val=\"2\"/>\n";
    if (markup)
    {
        for (int i = 0; i < SETTINGS_KEYS; ++i)
            text << "<VALUE name=\"k" << i << "\" val=\"&lt;a x=&quot;" << i << "&quot;&gt;&lt;b/&gt;&lt;/a&gt;\"/>\n";
    }
    else
    {
        text << "<VALUE name=\"nested\"><n>";
        for (int i = 0; i < SETTINGS_KEYS; ++i)
            text << "<VALUE name=\"k" << i << "\" val=\"" << i << "\"/>";
        text << "</n></VALUE>\n";
    }
    text << "</PROPERTIES>\n";
    return text.toUTF8();
}

void BM_Settings_Start4kNestedKeys (benchmark::State& state)
{
    const bool markup = state.range (0) != 0;
    for (auto _ : state)
    {
        SettingsPath().getParentDirectory().createDirectory();
        SettingsPath().replaceWithText (HostileSettings (markup));
        const auto start = juce::Time::getMillisecondCounterHiRes();
        auto* prefs = StartPrefs();
        prefs->LoadAppProps();
        prefs->SaveAppProps();
        while (KXPrefs::getWithoutCreating() != nullptr)
            KXPrefs::ReleaseInstance();
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        Note (markup ? "start with 4,000 settings keys in markup" : "start with 4,000 settings keys nested", seconds);
        state.SetIterationTime (seconds);
    }
}
} // namespace

BENCHMARK (BM_HostState_Restore80kMappings)->UseManualTime()->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Editor_DropPresetWith20kMappings)->UseManualTime()->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PresetDB_StartWith20kFavorites)->UseManualTime()->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Settings_Start4kNestedKeys)->Arg (0)->Arg (1)->UseManualTime()->Iterations (3)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    bool check = false;
    if (! InitialiseBenchmark (argc, argv, check))
        return 1;

    bool met = true;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        BenchHome home;
        benchmark::RunSpecifiedBenchmarks();
        std::printf ("\n");
        for (const auto& [name, seconds] : slowestSeconds)
        {
            std::printf ("%s: slowest %.3f s (goal: under %.1f s)\n", name.c_str(), seconds, GOAL_SECONDS);
            met = met && seconds < GOAL_SECONDS;
        }
        std::printf ("restore then save keeps the state's size: %s\n", sizesKept ? "yes" : "NO");
        met = met && sizesKept;
    }
    benchmark::Shutdown();
    return check && ! met ? 1 : 0;
}
