#include "PackageFixture.h"
#include "support/ModuleFiles.h"
#include "support/OtherUser.h"
#include "support/ThreadCount.h"

#include "core/interface/KXHost.h"
#include "core/interface/KXModule.h"
#include "core/interface/KXResources.h"
#include "core/KXCore.h"
#include "core/base/FileLayer.h"
#include "core/loading/ModulePackage.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManager.h"
#include "gui/KXContainer.h"
#include "gui/ResourceManager.h"
#include "online/KXInternet.h"
#include "prefs/KXPrefs.h"
#include "prefs/RealtimeLog.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <functional>
#include <optional>
#include <fcntl.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
/** A new processor, once the preset scanner its start-up began has finished logging. */
std::unique_ptr<KxpluginAudioProcessor> CreateInstance()
{
    std::unique_ptr<KxpluginAudioProcessor> processor (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
    WaitForPresetScan();
    return processor;
}

KXContainer& ContainerOf (KxpluginAudioProcessor& processor)
{
    return *processor.GetCore()->GetGuiManager()->GetContainer();
}

/** Points the core's audio state at `buffer` as a block would: output port 0 is two channels from channel 0. */
void UseOutputBuffer (KXCore& core, juce::AudioBuffer<float>& buffer)
{
    core.mCurrentBuffer = &buffer;
    core.mOutputPortChannels[0] = 2;
    core.mOutputPortFirstChannel[0] = 0;
    core.mTotalOutputChannels = buffer.getNumChannels();
    core.mIntegerFactor = 1;
}

/** One block of the module's output, played through the real interface, after a note-on at its start. */
juce::AudioBuffer<float> PlayOneBlock (KXCore& core, int samples)
{
    juce::AudioBuffer<float> buffer (2, samples);
    buffer.clear();
    UseOutputBuffer (core, buffer);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    core.mModule.load()->Process (buffer.getNumSamples(), &midi, 1);
    core.mCurrentBuffer = nullptr;
    return buffer;
}

class ModuleLoading : public PackageFixture
{
protected:
    void TearDown() override
    {
        instances.clear();
        ASSERT_EQ (KXPrefs::getWithoutCreating(), nullptr) << "an instance outlived its test";
        PackageFixture::TearDown();
    }

    /** The package the build made, installed where the catalog looks for it. */
    juce::File InstallBuiltPackage()
    {
        const auto target = ProductFolder().getChildFile ("Plugin").getChildFile ("plugindatafile");
        EXPECT_TRUE (target.getParentDirectory().createDirectory());
        EXPECT_TRUE (juce::File (PLINKETT_PACKAGE_PATH).copyFileTo (target));
        return target;
    }

    /** A fresh instance, with the log emptied of its start-up lines. */
    KxpluginAudioProcessor& NewInstance()
    {
        instances.push_back (CreateInstance());
        log.Clear();
        return *instances.back();
    }

    std::vector<std::unique_ptr<KxpluginAudioProcessor>> instances;
};
} // namespace

TEST_F (ModuleLoading, PackagedModuleLoadsAtStartUpPlaysAndIsFreedAtShutdown)
{
    const auto package = InstallBuiltPackage();
    instances.push_back (CreateInstance());
    auto& core = *instances.back()->GetCore();

    ASSERT_NE (core.mModule, nullptr);
    EXPECT_EQ (core.mInterfaceVersion, 3);
    const int loading = log.IndexOf ("Loading module code.");
    EXPECT_GE (loading, 0);
    EXPECT_GT (log.IndexOf ("Result: 1"), loading);
    EXPECT_GE (log.IndexOf ("Plinkett module: started"), 0);
    EXPECT_GE (log.IndexOf ("Module Plinkett 72Q Build: 12"), 0);
    EXPECT_EQ (core.GetHost()->isLoading, 0);
    EXPECT_TRUE (package.existsAsFile());

    // The panel skin the module picked is loaded, and its background came out of the store.
    auto& container = ContainerOf (*instances.back());
    EXPECT_TRUE (container.skin.IsLoaded());
    ASSERT_NE (container.mBackground.Entry (IMAGE_STATE_NORMAL, false).image, nullptr);
    EXPECT_EQ (container.mBackground.Entry (IMAGE_STATE_NORMAL, false).image->getWidth(), 700);
    EXPECT_EQ (container.mResourceTree.themeNames, juce::StringArray ("Dark", "Light"));
    EXPECT_NE (ResourceManager::FindFont ("Plinkett Sans"), nullptr);

    // A note played through the real interface comes out of the host's buffer.
    const auto buffer = PlayOneBlock (core, 2048);
    EXPECT_GT (buffer.getMagnitude (0, 0, buffer.getNumSamples()), 0.05f);
    EXPECT_LT (buffer.getMagnitude (0, 0, buffer.getNumSamples()), 1.0f);
    EXPECT_GT (buffer.getMagnitude (1, 0, buffer.getNumSamples()), 0.05f);

    instances.clear();
    const int stopped = log.IndexOf ("Plinkett module: stopped");
    EXPECT_GE (stopped, 0);
    EXPECT_GT (log.IndexOf ("Plinkett module: freed"), stopped);
    EXPECT_EQ (log.Count ("Plinkett module: freed"), 1);
}

namespace
{
std::atomic<int> childrenEnded { 0 };
void CountChildEnded (int) { ++childrenEnded; }
} // namespace

// JUCE's Desktop asks a gsettings child process for the desktop theme when nothing else answers; a start has no use
// for the theme and must not fork the host for it. (Where gsettings is not installed this holds either way.)
TEST_F (ModuleLoading, AStartRunsNoChildProcess)
{
    InstallBuiltPackage();
    struct sigaction counting {}, previous {};
    counting.sa_handler = CountChildEnded;
    sigemptyset (&counting.sa_mask);
    ASSERT_EQ (sigaction (SIGCHLD, &counting, &previous), 0);

    NewInstance();
    // A check that no child process ends: the fixed wait is the time allowed for a wrong one to end.
    PumpMessagesFor (300);
    const int ended = childrenEnded.load();
    sigaction (SIGCHLD, &previous, nullptr);

    ASSERT_NE (instances.back()->GetCore()->mModule, nullptr);
    EXPECT_EQ (ended, 0);
}

TEST_F (ModuleLoading, TwoInstancesShareResourcesAndGiveEveryReferenceBack)
{
    InstallBuiltPackage();
    // A third holder keeps the store alive, so that what the instances leave behind can be seen.
    ResourceManager::AddInstance();

    instances.push_back (CreateInstance());
    std::map<juce::String, int> countsWithOne;
    for (int i = 0; i < ResourceManager::NumResources(); ++i)
        countsWithOne[ResourceManager::IdToText (ResourceManager::GetResource (i)->id)] = ResourceManager::GetResource (i)->getReferenceCount();
    ASSERT_FALSE (countsWithOne.empty());

    instances.push_back (CreateInstance());
    ASSERT_NE (instances.back()->GetCore()->mModule, nullptr);
    EXPECT_EQ (ResourceManager::NumResources(), (int) countsWithOne.size());
    for (int i = 0; i < ResourceManager::NumResources(); ++i)
    {
        auto* record = ResourceManager::GetResource (i);
        EXPECT_EQ (record->getReferenceCount(), 2 * countsWithOne[ResourceManager::IdToText (record->id)]);
    }

    instances.erase (instances.begin());
    for (int i = 0; i < ResourceManager::NumResources(); ++i)
    {
        auto* record = ResourceManager::GetResource (i);
        EXPECT_EQ (record->getReferenceCount(), countsWithOne[ResourceManager::IdToText (record->id)]);
    }

    instances.clear();
    EXPECT_EQ (ResourceManager::NumResources(), 0);
    EXPECT_EQ (log.Count ("Plinkett module: freed"), 2);
    ResourceManager::ReleaseInstance();
    EXPECT_EQ (ResourceManager::getWithoutCreating(), nullptr);
}

TEST_F (ModuleLoading, ResourcesOnlyPackageLoadsWithoutCode)
{
    auto& container = ContainerOf (NewInstance());
    const auto file = WriteSigned ("package", FileBytes (PLINKETT_MODULE_PATH), Bytes (SmallRezTree()), 2048);

    EXPECT_TRUE (container.LoadCodeRezFile (file.getFullPathName()));
    EXPECT_EQ (log.IndexOf ("Loading module code."), -1);
    EXPECT_EQ (container.mCore->mModule, nullptr);
    EXPECT_NE (container.mCore->GetHost(), nullptr);
    EXPECT_EQ (container.GetRezID ("panel", "module"), ResourceManager::IdFromText ("00112233445566778899aabbccddeeff"));
    EXPECT_EQ (container.GetRezID ("panel", "?"), container.GetRezID ("panel", "module"));
    EXPECT_TRUE (container.GetRezID ("panel", "image").isNull());
    EXPECT_NE (ResourceManager::FindResource (container.GetRezID ("panel", "module"), false), nullptr);
    EXPECT_GE (log.IndexOf ("Module Plinkett 72Q Build: 7"), 0);
}

TEST_F (ModuleLoading, CodeThatDoesNotLinkIsAFailedLoad)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock code;
        const char* line;
    };
    const Case cases[] = {
        { "not an ELF image", juce::MemoryBlock ("MZ not a library", 16), "Error: LoadMemoryLibrary: the code block is not an ELF image." },
        { "an ELF image without GetModule", FileBytes (NO_ENTRY_MODULE_PATH), "Error: LoadCodeRezFile: the module library does not export GetModule." },
    };

    auto& container = ContainerOf (NewInstance());
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        log.Clear();
        const auto file = WriteSigned ("package", c.code, Bytes (SmallRezTree()));
        EXPECT_FALSE (container.LoadCodeRezFile (file.getFullPathName()));
        EXPECT_EQ (log.Lines(), juce::StringArray ("Loading module code.", c.line, "Result: 0"));
        EXPECT_EQ (container.mCore->mModule, nullptr);
        EXPECT_EQ (container.mLoader, nullptr);
        EXPECT_EQ (container.mCore->GetHost()->isLoading, 0);
    }
}

TEST_F (ModuleLoading, ResourceTreeOfAnotherInterfaceLevelIsRefused)
{
    auto& container = ContainerOf (NewInstance());
    const auto file = WriteSigned ("package", FileBytes (PLINKETT_MODULE_PATH), Bytes (SmallRezTree (7)));

    EXPECT_FALSE (container.LoadCodeRezFile (file.getFullPathName()));
    EXPECT_EQ (log.Lines(), juce::StringArray ("Module API Level 7 does not match Host API Level 8"));
    EXPECT_EQ (ResourceManager::NumResources(), 0);
    EXPECT_EQ (container.mCore->GetHost(), nullptr);
}

TEST_F (ModuleLoading, IndependentModuleFindsEveryFieldAndOperation)
{
    auto& processor = NewInstance();
    auto& container = ContainerOf (processor);
    const auto file = WriteSigned ("package", FileBytes (RAW_MODULE_PATH), Bytes (SmallRezTree()));

    ASSERT_TRUE (container.LoadCodeRezFile (file.getFullPathName()));
    EXPECT_EQ (log.Lines().joinIntoString ("\n"),
               juce::StringArray ("Loading module code.",
                                  "raw: fields tempo=120.0 signature=4/4 rate=48000.0 created=0/1 channels=0/0 level=8 "
                                  "constant=-1 prepared=0/1 loading=1 playing=0 midiOut=set layout=\"\"",
                                  "raw: product=Plinkett 72Q timer=1/1 knob=0.0 switch=0 create=0",
                                  "raw: before start 2", "raw: start", "Result: 1",
                                  // The default state is taken and loaded back, between notifications 23 and 24.
                                  "raw: notify 23", "raw: notify 24",
                                  // The empty catalog's record says revision 0 and is corrected to the package's.
                                  "Build loaded was not the same as what was in the file. File was 7 and db was 0 "
                                  "this has been corrected.",
                                  "Module Plinkett 72Q Build: 7")
                   .joinIntoString ("\n"));

    // The panel skin it picked by name through position 6.
    EXPECT_TRUE (container.skin.IsLoaded());

    // Output through positions 2 and 3 at the frame the module writes at offset 104.
    auto& core = *processor.GetCore();
    juce::AudioBuffer<float> buffer (2, 8);
    buffer.clear();
    UseOutputBuffer (core, buffer);
    core.mModule.load()->Process (buffer.getNumSamples(), nullptr, 1);
    core.mCurrentBuffer = nullptr;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        EXPECT_FLOAT_EQ (buffer.getSample (0, i), 0.5f);
        EXPECT_FLOAT_EQ (buffer.getSample (1, i), -0.5f);
    }

    log.Clear();
    instances.clear();
    const int stopped = log.IndexOf ("raw: stop");
    EXPECT_GE (stopped, 0);
    EXPECT_GT (log.IndexOf ("raw: freed"), stopped);
}

TEST_F (ModuleLoading, CreateHostKeepsTheHostAndRenewsItsCompanion)
{
    auto& core = *NewInstance().GetCore();
    ASSERT_EQ (core.GetHost(), nullptr);

    EXPECT_FALSE (core.CreateHost (-1));
    EXPECT_EQ (log.Lines(), juce::StringArray ("Unable to create host with apiLevel =>-1"));
    ASSERT_NE (core.GetResources(), nullptr);
    EXPECT_EQ (core.GetResources()->host, nullptr);

    ASSERT_TRUE (core.CreateHost (8));
    auto* host = core.GetHost();
    EXPECT_EQ (host->owner, &core);
    EXPECT_EQ (host->tempo, 120.0);
    EXPECT_EQ (host->sampleRate, 48000.0);
    EXPECT_EQ (host->interfaceLevel, 8);
    EXPECT_EQ (host->allBitsSet, -1);
    ASSERT_NE (host->midiOut, nullptr);
    EXPECT_TRUE (host->midiOut->isEmpty());
    EXPECT_EQ (host->pluginFile, juce::File::getSpecialLocation (juce::File::currentExecutableFile));

    host->tempo = 97.0;
    host->createValue0 = 5;
    std::strcpy (host->currentLayoutName, "wide");
    EXPECT_TRUE (core.CreateHost (-1));
    EXPECT_EQ (core.GetHost(), host);
    EXPECT_EQ (host->tempo, 97.0);
    EXPECT_EQ (host->createValue0, 0);
    EXPECT_STREQ (host->currentLayoutName, "wide");
    EXPECT_EQ (core.GetResources()->host, host);
}

TEST_F (ModuleLoading, TrustedKeyNamedInTheSettingsFileIsIgnored)
{
    // Whoever can replace the package can edit the settings file: naming their key there must not make it trusted.
    const auto other = ModuleSignature::GenerateKeyPair();
    const auto settings = ProductFolder().getChildFile ("Settings").getChildFile ("Plinkett 72Q.settings");
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    ASSERT_TRUE (settings.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                           "  <VALUE name=\"TrustedModuleKey\" val=\""
                                           + ModuleSignature::ToHex (other.publicKey) + "\"/>\n</PROPERTIES>\n"));

    const auto rez = Bytes (SmallRezTree());
    const auto code = FileBytes (PLINKETT_MODULE_PATH);
    const auto target = ProductFolder().getChildFile ("Plugin").getChildFile ("plugindatafile");
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    ASSERT_TRUE (ModulePackage::Write (target, 7, code, rez, other.secretKey));

    instances.push_back (CreateInstance());
    EXPECT_EQ (instances.back()->GetCore()->mModule, nullptr);
    EXPECT_GE (log.IndexOf ("Error: LoadCodeRezFile: Invalid package signature: the package is signed by another key."), 0);
    EXPECT_GE (log.IndexOf ("Failed to load module. Deleting and attempting redownload."), 0);
    EXPECT_FALSE (target.exists());
}

// A pipe, a socket or a device at the package's path is the user's, not a package that failed: the start goes on
// without a module, never waits on it, and leaves it in place with no download written over it.
TEST_F (ModuleLoading, WhatIsNoRegularFileAtThePackagePathIsLeftInPlace)
{
    const auto target = ProductFolder().getChildFile ("Plugin").getChildFile ("plugindatafile");
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    const auto path = target.getFullPathName().toStdString();
    struct Case { const char* what; std::function<bool()> make; };
    const Case cases[] = {
        { "a named pipe", [&] { return ::mkfifo (path.c_str(), 0600) == 0; } },
        { "a link to a device", [&] { return ::symlink ("/dev/zero", path.c_str()) == 0; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        log.Clear();
        ASSERT_TRUE (c.make());
        instances.push_back (CreateInstance());
        EXPECT_EQ (instances.back()->GetCore()->mModule, nullptr);
        instances.clear();
        struct stat facts {};
        EXPECT_EQ (::lstat (path.c_str(), &facts), 0) << "it was deleted";
        EXPECT_FALSE (S_ISREG (facts.st_mode)) << "a download was written over it";
        EXPECT_GE (log.IndexOf ("Failed to load module. " + target.getFullPathName()
                                + " is left in place: it is not a regular file."),
                   0)
            << log.Lines().joinIntoString ("\n");
        EXPECT_LT (log.IndexOf ("Failed to load module. Deleting and attempting redownload."), 0);
        ASSERT_EQ (::unlink (path.c_str()), 0);
    }
}

namespace
{
/** Peak of one block of the module's output after a note-on. */
float PeakOfOneBlock (KXCore& core)
{
    const auto buffer = PlayOneBlock (core, 1024);
    return buffer.getMagnitude (0, 0, buffer.getNumSamples());
}
} // namespace

TEST_F (ModuleLoading, InstancesOfOnePackageShareOneImageAndOneThumbnailThread)
{
    InstallBuiltPackage();
    for (int i = 0; i < 16; ++i)
    {
        instances.push_back (CreateInstance());
        ASSERT_NE (instances.back()->GetCore()->mModule, nullptr);
    }

    EXPECT_EQ ((int) MappedModuleImages().size(), 1);
    EXPECT_EQ (ThreadsNamed ("thumb cache"), 1);
    for (auto& instance : instances)
        EXPECT_GT (PeakOfOneBlock (*instance->GetCore()), 0.05f);

    // The image stays while any instance uses it.
    instances.erase (instances.begin(), instances.begin() + 15);
    EXPECT_EQ ((int) MappedModuleImages().size(), 1);
    EXPECT_GT (PeakOfOneBlock (*instances.back()->GetCore()), 0.05f);
    instances.clear();
    EXPECT_EQ ((int) MappedModuleImages().size(), 0);
    EXPECT_EQ (ThreadsNamed ("thumb cache"), 0);
}

TEST_F (ModuleLoading, TheLinkedFileStaysForTheNextStartOfTheSameCode)
{
    InstallBuiltPackage();
    instances.push_back (CreateInstance());
    ASSERT_NE (instances.back()->GetCore()->mModule, nullptr);
    const auto linked = MappedModuleImages();
    ASSERT_EQ (linked.size(), 1u);
    EXPECT_EQ (OpenModuleFiles(), linked);

    // With the last instance the image is unlinked; its file waits for the next start, which links it again.
    instances.clear();
    EXPECT_TRUE (MappedModuleImages().empty());
    EXPECT_EQ (OpenModuleFiles(), linked);
    instances.push_back (CreateInstance());
    EXPECT_EQ (MappedModuleImages(), linked);
    EXPECT_GT (PeakOfOneBlock (*instances.back()->GetCore()), 0.05f);

    // Other code replaces the kept file once nothing uses the old one.
    instances.clear();
    const auto update = WriteSigned ("update", FileBytes (RAW_MODULE_PATH), Bytes (SmallRezTree()));
    ASSERT_TRUE (update.moveFileTo (ProductFolder().getChildFile ("Plugin").getChildFile ("plugindatafile")));
    instances.push_back (CreateInstance());
    const auto updated = MappedModuleImages();
    ASSERT_EQ (updated.size(), 1u);
    EXPECT_NE (updated, linked);
    EXPECT_EQ (OpenModuleFiles(), updated);
    EXPECT_FLOAT_EQ (PeakOfOneBlock (*instances.back()->GetCore()), 0.5f);
}

TEST_F (ModuleLoading, PackageWithNewContentLoadsBesideTheOldOne)
{
    const auto installed = InstallBuiltPackage();
    instances.push_back (CreateInstance());
    auto& oldCore = *instances.back()->GetCore();
    ASSERT_NE (oldCore.mModule, nullptr);

    // An update with other code arrives while the old instance lives; a new instance plays the new module.
    const auto update = WriteSigned ("update", FileBytes (RAW_MODULE_PATH), Bytes (SmallRezTree()));
    ASSERT_TRUE (update.moveFileTo (installed));
    instances.push_back (CreateInstance());
    auto& newCore = *instances.back()->GetCore();
    ASSERT_NE (newCore.mModule, nullptr);
    EXPECT_EQ ((int) MappedModuleImages().size(), 2);

    const float oldPeak = PeakOfOneBlock (oldCore);
    EXPECT_GT (oldPeak, 0.05f);
    EXPECT_NE (oldPeak, 0.5f);
    EXPECT_FLOAT_EQ (PeakOfOneBlock (newCore), 0.5f) << "the raw module writes a constant 0.5";

    instances.erase (instances.begin());
    EXPECT_EQ ((int) MappedModuleImages().size(), 1);
    EXPECT_FLOAT_EQ (PeakOfOneBlock (newCore), 0.5f);
}

TEST_F (ModuleLoading, ShutdownUnderTheMessageManagerLockFreesEveryComponent)
{
    InstallBuiltPackage();
    instances.push_back (CreateInstance());
    ASSERT_GT (ContainerOf (*instances.back()).GetNumKXComponents(), 0);
    log.Clear();

    // The VST3 wrapper deletes instances from its own thread while it holds the message manager's lock.
    std::atomic<bool> done { false };
    std::thread host ([this, &done] {
        {
            const juce::MessageManagerLock lock;
            instances.clear();
        }
        done = true;
    });
    EXPECT_TRUE (PumpMessagesUntil ([&] { return done.load(); }, 20000));
    host.join();
    RealtimeLog::Drain();

    EXPECT_EQ (log.IndexOfPrefix ("ModuleComponent_FreeComponent"), -1) << log.Lines().joinIntoString ("\n");
    for (const auto& line : log.Lines())
        EXPECT_FALSE (line.contains ("called off the message thread")) << line;
    EXPECT_EQ (log.Count ("Plinkett module: freed"), 1);
}

namespace
{
juce::MemoryBlock BytesOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

/** The package with a "code" property of `code` put in front of its own properties: a block the shell would not
    take (of equal names the last holds), among bytes the signature must still cover. */
juce::MemoryBlock WithCodeInFront (const juce::MemoryBlock& package, const juce::MemoryBlock& code)
{
    const auto* bytes = static_cast<const juce::uint8*> (package.getData());
    const auto typeEnd = std::find (bytes, bytes + package.getSize(), 0) + 1;
    const int countBytes = typeEnd[0] & 0x7f;
    int count = 0;
    for (int i = countBytes; i > 0; --i)
        count = (count << 8) | typeEnd[i];
    const auto* rest = typeEnd + 1 + countBytes;

    juce::MemoryOutputStream out;
    out.write (bytes, (size_t) (typeEnd - bytes));
    out.writeCompressedInt (count + 1);
    out.writeString ("code");
    juce::var (code).writeToStream (out);
    out.write (rest, (size_t) (bytes + package.getSize() - rest));
    return out.getMemoryBlock();
}
} // namespace

TEST_F (ModuleLoading, EveryOtherFormOfTheSignedPackageIsRefusedAndDeleted)
{
    // The built package as its writer signed it, and forms of it that change no block the shell loads from.
    const auto built = FileBytes (PLINKETT_PACKAGE_PATH);
    const auto tree = juce::ValueTree::readFromData (built.getData(), built.getSize());
    ASSERT_TRUE (tree.hasProperty ("BuildNum"));
    ASSERT_EQ (BytesOf (tree), built) << "the package writes back to exactly itself";
    const int buildNum = tree["BuildNum"];
    const auto withProperty = [&] (const char* name, const juce::var& value) {
        auto copy = tree.createCopy();
        copy.setProperty (name, value, nullptr);
        return BytesOf (copy);
    };
    auto withChild = tree.createCopy();
    withChild.appendChild (juce::ValueTree ("extra"), nullptr);
    auto withTail = built;
    withTail.append ("\0\0\0\0", 4);
    auto changedCode = *tree["code"].getBinaryData();
    static_cast<char*> (changedCode.getData())[changedCode.getSize() / 2] ^= 1;
    auto changedByte = built;
    static_cast<char*> (changedByte.getData())[built.getSize() / 2] ^= 1;

    struct Form { const char* what; juce::MemoryBlock bytes; bool loads; };
    const Form forms[] = {
        { "the package as signed", built, true },
        { "BuildNum as text", withProperty ("BuildNum", juce::String (buildNum)), false },
        { "BuildNum as a double", withProperty ("BuildNum", (double) buildNum), false },
        { "BuildNum as a 64-bit number", withProperty ("BuildNum", (juce::int64) buildNum), false },
        { "an extra property", withProperty ("note", "unsigned"), false },
        { "an extra child", BytesOf (withChild), false },
        { "trailing bytes", withTail, false },
        { "a changed code block in front of the signed one", WithCodeInFront (built, changedCode), false },
        { "a changed byte", changedByte, false },
    };

    const auto target = ProductFolder().getChildFile ("Plugin").getChildFile ("plugindatafile");
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    for (const auto& form : forms)
    {
        SCOPED_TRACE (form.what);
        log.Clear();
        ASSERT_TRUE (target.replaceWithData (form.bytes.getData(), form.bytes.getSize()));
        instances.push_back (CreateInstance());
        EXPECT_EQ (instances.back()->GetCore()->mModule != nullptr, form.loads);
        EXPECT_EQ (target.exists(), form.loads);
        if (! form.loads)
        {
            EXPECT_GE (log.IndexOf ("Failed to load module. Deleting and attempting redownload."), 0);
            EXPECT_TRUE (log.Lines().joinIntoString ("\n").contains ("Error: LoadCodeRezFile: Invalid package signature")
                         || log.IndexOf ("Unable to read file " + target.getFullPathName()) >= 0)
                << log.Lines().joinIntoString ("\n");
        }
        instances.clear();
    }
}

namespace
{
/** While it lives, the process can open no more files (EMFILE), as a host that ran out of file handles. */
class NoFileHandlesLeft
{
public:
    NoFileHandlesLeft()
    {
        ::getrlimit (RLIMIT_NOFILE, &saved);
        int highest = 0;
        for (const auto& entry : juce::File ("/proc/self/fd").findChildFiles (juce::File::findFilesAndDirectories, false))
            highest = std::max (highest, entry.getFileName().getIntValue());
        rlimit lowered = saved;
        lowered.rlim_cur = (rlim_t) highest + 1;
        ::setrlimit (RLIMIT_NOFILE, &lowered);
        for (int fd; (fd = ::open ("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            held.push_back (fd);
    }

    ~NoFileHandlesLeft()
    {
        for (const int fd : held)
            ::close (fd);
        ::setrlimit (RLIMIT_NOFILE, &saved);
    }

private:
    rlimit saved {};
    std::vector<int> held;
};
} // namespace

// A package the start could not open may be whole (its permissions changed, one start under sudo, a host out of
// file handles) and is the only copy while offline: it is kept, with the file and the reason in the log and in a
// notice for the musician. Only a package read whole and found wrong is deleted and fetched again.
TEST_F (ModuleLoading, APackageThatCannotBeOpenedIsKeptAndSaidWithItsReason)
{
    if (! OtherUser::RunsAsRoot())
        GTEST_SKIP() << "needs root to act as another user";
    InstallBuiltPackage();
    const auto target = ProductFolder().getChildFile ("Plugin").getChildFile ("plugindatafile");
    const auto previous = target.getSiblingFile ("plugindatafile_previous");
    juce::MemoryBlock original;
    ASSERT_TRUE (target.loadFileAsData (original));
    ASSERT_TRUE (target.copyFileTo (previous));
    const auto path = target.getFullPathName().toStdString();

    struct Case
    {
        const char* what;
        int mode;
        bool ownedByRoot;
        const char* reason;
    };
    const Case cases[] = {
        { "mode 000", 0, false, "Permission denied" },
        { "owned by root, mode 0600 (a start under sudo)", 0600, true, "Permission denied" },
        { "no file handle left", 0644, false, "Too many open files" },
    };
    std::set<std::string> saidCauses;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FileLayer::Forget (target);
        ASSERT_TRUE (OtherUser::GiveHome (home));
        if (c.ownedByRoot)
        {
            ASSERT_EQ (::chown (path.c_str(), 0, 0), 0);
        }
        ASSERT_EQ (::chmod (path.c_str(), (mode_t) c.mode), 0);
        log.Clear();
        {
            OtherUser user;
            ASSERT_TRUE (user.IsActing());
            {
                // A host out of file handles makes the instance: every open of its start fails.
                std::optional<NoFileHandlesLeft> noHandles;
                if (c.mode == 0644)
                    noHandles.emplace();
                instances.push_back (CreateInstance());
            }
            EXPECT_EQ (instances.back()->GetCore()->mModule, nullptr);
            instances.clear();
        }
        ASSERT_EQ (::chmod (path.c_str(), 0644), 0);
        EXPECT_GE (log.IndexOf ("Failed to load module. " + target.getFullPathName() + " is kept: it cannot be read ("
                                + juce::String (c.reason) + ")."),
                   0)
            << log.Lines().joinIntoString ("\n");
        EXPECT_LT (log.IndexOf ("Failed to load module. Deleting and attempting redownload."), 0);
        juce::MemoryBlock kept;
        ASSERT_TRUE (target.loadFileAsData (kept)) << "the package was deleted";
        EXPECT_EQ (kept, original);
        EXPECT_TRUE (previous.existsAsFile()) << "the earlier copy was deleted";
        // Said once for each file and cause: the second start that meets "Permission denied" says nothing more.
        // (A start out of file handles cannot read the settings either, and says so of them.)
        juce::StringArray aboutPackage;
        for (juce::String title, text; FileLayer::TakeNotice (title, text);)
            if (text.contains (target.getFullPathName()))
                aboutPackage.add (text);
        if (saidCauses.insert (c.reason).second)
        {
            ASSERT_EQ (aboutPackage.size(), 1) << aboutPackage.joinIntoString ("\n");
            EXPECT_TRUE (aboutPackage[0].contains (c.reason)) << aboutPackage[0];
        }
        else
        {
            EXPECT_TRUE (aboutPackage.isEmpty()) << aboutPackage.joinIntoString ("\n");
        }
    }

    // Readable again, it loads and plays.
    ASSERT_TRUE (OtherUser::GiveHome (home));
    FileLayer::Forget (target);
    instances.push_back (CreateInstance());
    ASSERT_NE (instances.back()->GetCore()->mModule, nullptr);
    EXPECT_GT (PeakOfOneBlock (*instances.back()->GetCore()), 0.0f);
}
