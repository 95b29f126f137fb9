/*
 * Loads modules that crash, that are damaged or that have no entry point, and checks how the host
 * gets out of each case. Crashes run in a forked child, which must log the cause, delete the
 * package and exit, while the parent inspects the files left on disk. Damaged libraries are
 * refused inside the test's own process, without a crash. Some tests call the loading step
 * directly with a package of their own; others install the package where the catalog looks and
 * start a whole instance.
 */
#include "PackageFixture.h"

#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "core/KXHostImpl.h"
#include "core/loading/ModuleCodeLoader.h"
#include "prefs/KXPrefs.h"
#include "prefs/TimeStampLogger.h"
#include "support/ModuleFiles.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <link.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
class CrashGuard : public PackageFixture
{
protected:
    /** Where the catalog looks for the package: a crash deletes the package at this place. */
    juce::File InstalledPackage() const
    {
        return ProductFolder().getChildFile ("Plugin").getChildFile ("plugindatafile");
    }

    // Signs the package under another name and then moves it to the installed place. The signature
    // is valid whatever `code` holds, so a refusal comes from the library itself.
    juce::File InstallSigned (const juce::MemoryBlock& code)
    {
        const auto target = InstalledPackage();
        EXPECT_TRUE (target.getParentDirectory().createDirectory());
        EXPECT_TRUE (WriteSigned ("signed", code, Bytes (SmallRezTree())).moveFileTo (target));
        return target;
    }

    /** Starts an instance as a host would and gives back whether it holds a module; the instance is gone after. */
    static bool StartInstance()
    {
        // The result is worked out before the processor is destroyed at the end of the function,
        // so the module pointer is still valid when it is read.
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        return static_cast<KxpluginAudioProcessor&> (*processor).GetCore()->mModule.load() != nullptr;
    }
};

/** A copy of a library image with its header or one program header changed by `change`. */
juce::MemoryBlock Altered (juce::MemoryBlock image, const std::function<void (ElfW (Ehdr)&, ElfW (Phdr)*)>& change)
{
    // `image` is a copy, so the caller's library stays intact. The program header pointer is taken
    // from e_phoff before `change` runs; a change to e_phoff therefore does not move it. The image
    // must start with a valid ELF header, since nothing is checked here.
    auto* header = static_cast<ElfW (Ehdr)*> (image.getData());
    change (*header, reinterpret_cast<ElfW (Phdr)*> (static_cast<char*> (image.getData()) + header->e_phoff));
    return image;
}
} // namespace

TEST_F (CrashGuard, ModuleThatCrashesWhileLoadingDeletesItsPackageAndEndsTheProcess)
{
    // The child is forked, not started anew, so it loads the very package this test made.
    GTEST_FLAG_SET (death_test_style, "fast");

    const auto code = FileBytes (CRASH_MODULE_PATH);
    const auto package = WriteSigned ("plugindatafile", code, Bytes (SmallRezTree()));
    ASSERT_TRUE (package.existsAsFile());

    // The statement runs in the child, so its memory is lost, but the file system is shared and
    // the parent sees the deletion. The expected text is a regular expression matched against the
    // child's error output.
    EXPECT_EXIT (
        {
            KXHostImpl host (nullptr);
            std::unique_ptr<MemoryLoader> loader;
            ModuleCodeLoader::Run (code, host, package, {}, loader);
        },
        ::testing::ExitedWithCode (255),
        "Segmentation fault. Deleting module.\nAttempting to delete " + package.getFullPathName().toStdString()
            + "\nSuccessfully deleted plugin data file.\n");

    EXPECT_FALSE (package.exists());
}

TEST_F (CrashGuard, EverySignalOfAFailingStartUpIsGuarded)
{
    GTEST_FLAG_SET (death_test_style, "fast");

    // The second members are regular expressions, hence the escaped brackets in the arithmetic
    // case.
    const std::pair<const char*, std::string> cases[] = {
        { STARTUP_BUS_MODULE_PATH, "Bus error: the module's code could not be read. Deleting module." },
        { STARTUP_FPE_MODULE_PATH, "Arithmetic error \\(such as a division by zero\\) in the module's code. Deleting module." },
        { STARTUP_ILL_MODULE_PATH, "Illegal instruction in the module's code. Deleting module." },
        { STARTUP_ABRT_MODULE_PATH, "The module's code aborted. Deleting module." },
    };

    for (const auto& [library, line] : cases)
    {
        SCOPED_TRACE (library);
        const auto code = FileBytes (library);
        const auto package = WriteSigned ("plugindatafile", code, Bytes (SmallRezTree()));

        // The path is matched by a wildcard; the check after the child has ended shows that the
        // right file is gone.
        EXPECT_EXIT (
            {
                KXHostImpl host (nullptr);
                std::unique_ptr<MemoryLoader> loader;
                ModuleCodeLoader::Run (code, host, package, {}, loader);
            },
            ::testing::ExitedWithCode (255), line + "\nAttempting to delete .*\nSuccessfully deleted plugin data file.\n");
        EXPECT_FALSE (package.exists());
    }
}

TEST_F (CrashGuard, CrashAtStartUpIsLoggedInTheUsageLogAndTheNextStartIsClean)
{
    GTEST_FLAG_SET (death_test_style, "fast");
    const auto package = InstallSigned (FileBytes (STARTUP_BUS_MODULE_PATH));
    const auto usageLog = home.getChildFile ("usage.txt");

    // The logger is set inside the child, so the parent's own logger stays in place for the checks
    // on `log` further down.
    EXPECT_EXIT (
        {
            TimeStampLogger fileLog (usageLog, "usage log");
            juce::Logger::setCurrentLogger (&fileLog);
            StartInstance();
        },
        ::testing::ExitedWithCode (255), "");

    EXPECT_FALSE (package.exists());
    // Read from disk because the child's logger died with it; the lines must have been written
    // before the process ended.
    const auto text = usageLog.loadFileAsString();
    EXPECT_TRUE (text.contains ("Loading module code."));
    EXPECT_TRUE (text.contains (" Bus error: the module's code could not be read. Deleting module.\r\n")) << text;
    EXPECT_TRUE (text.contains (" Attempting to delete " + package.getFullPathName() + "\r\n"));
    EXPECT_TRUE (text.contains (" Successfully deleted plugin data file.\r\n"));

    // This start runs in the parent. With the package gone no load is attempted, so neither line
    // is in the log, and -1 stands for a line that is absent.
    EXPECT_FALSE (StartInstance());
    EXPECT_EQ (log.IndexOfPrefix ("Failed to load module"), -1);
    EXPECT_EQ (log.IndexOf ("Loading module code."), -1);
}

TEST_F (CrashGuard, DamagedLibrariesAreRefusedBeforeTheyAreLinked)
{
    const auto library = FileBytes (PLINKETT_MODULE_PATH);
    ASSERT_GT (library.getSize(), 4096u);

    juce::MemoryBlock half (library.getData(), library.getSize() / 2);

    juce::MemoryBlock headerAndGarbage (library.getData(), 8192);
    // The fixed seed gives the same garbage in each run, so a failure can be repeated.
    juce::Random random (42);
    // Starts behind the ELF header, which stays valid, so the refusal has to come from what the
    // header points to.
    for (size_t i = sizeof (ElfW (Ehdr)); i < headerAndGarbage.getSize(); ++i)
        headerAndGarbage[(int) i] = (char) random.nextInt (256);

    const auto size = library.getSize();
    // The two "past the end" cases sit right at the limit: an offset equal to the size is the
    // first byte outside the image, and a segment of size + 1 bytes is one longer than the whole
    // file.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "the first half of a valid library", half },
        { "an ELF header followed by garbage", headerAndGarbage },
        { "program headers past the end", Altered (library, [size] (auto& h, auto*) { h.e_phoff = size; }) },
        { "a segment past the end", Altered (library, [size] (auto&, auto* p) { p[0].p_filesz = size + 1; }) },
        { "another processor", Altered (library, [] (auto& h, auto*) { h.e_machine = EM_S390; }) },
        { "32-bit", Altered (library, [] (auto& h, auto*) { h.e_ident[EI_CLASS] = ELFCLASS32; }) },
    };

    for (const auto& [what, code] : cases)
    {
        SCOPED_TRACE (what);
        // Installed anew for each case, since the refusal before it deleted the package.
        const auto package = InstallSigned (code);
        log.Clear();

        EXPECT_FALSE (StartInstance());
        EXPECT_GE (log.IndexOfPrefix ("Error: LoadMemoryLibrary: the module library is unusable: "), 0);
        EXPECT_GE (log.IndexOf ("Result: 0"), 0);
        EXPECT_GE (log.IndexOf ("Failed to load module. Deleting and attempting redownload."), 0);
        EXPECT_FALSE (package.exists());
        EXPECT_TRUE (OpenModuleFiles().empty()) << "a refused library leaves no memory file open";

        // The next start finds nothing to load.
        log.Clear();
        EXPECT_FALSE (StartInstance());
        EXPECT_EQ (log.IndexOf ("Loading module code."), -1);
    }
}

// Uses a load that fails without crashing, because only then does the process live on to look at
// its signal handlers.
TEST_F (CrashGuard, PreviousHandlersAreBackAfterTheStep)
{
    const int signals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT };
    struct sigaction before[5] {}, after {};
    // With a null new action, sigaction only reports the current handler and changes nothing.
    for (int i = 0; i < 5; ++i)
        ::sigaction (signals[i], nullptr, &before[i]);

    KXHostImpl host (nullptr);
    std::unique_ptr<MemoryLoader> loader;
    // The library has no entry point, so the step returns false after its guard was in use.
    EXPECT_FALSE (ModuleCodeLoader::Run (FileBytes (NO_ENTRY_MODULE_PATH), host, home.getChildFile ("p"), {}, loader));

    for (int i = 0; i < 5; ++i)
    {
        ::sigaction (signals[i], nullptr, &after);
        EXPECT_EQ (after.sa_handler, before[i].sa_handler) << signals[i];
    }
    // The loading mark has to be cleared on the failed path too.
    EXPECT_EQ (host.isLoading, 0);
}
