#include "PackageFixture.h"

#include "core/host/KXHostImpl.h"
#include "core/loading/ModuleCodeLoader.h"

#include <gtest/gtest.h>

namespace
{
class CrashGuard : public PackageFixture {};
} // namespace

TEST_F (CrashGuard, ModuleThatCrashesWhileLoadingDeletesItsPackageAndEndsTheProcess)
{
    // The child is forked, not started anew, so it loads the very package this test made.
    GTEST_FLAG_SET (death_test_style, "fast");

    const auto code = FileBytes (CRASH_MODULE_PATH);
    const auto package = WriteSigned ("plugindatafile", code, Bytes (SmallRezTree()));
    ASSERT_TRUE (package.existsAsFile());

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

TEST_F (CrashGuard, PreviousHandlerIsBackAfterTheStep)
{
    struct sigaction before {}, after {};
    ::sigaction (SIGSEGV, nullptr, &before);

    KXHostImpl host (nullptr);
    std::unique_ptr<MemoryLoader> loader;
    EXPECT_FALSE (ModuleCodeLoader::Run (FileBytes (NO_ENTRY_MODULE_PATH), host, home.getChildFile ("p"), {}, loader));

    ::sigaction (SIGSEGV, nullptr, &after);
    EXPECT_EQ (after.sa_handler, before.sa_handler);
    EXPECT_EQ (host.isLoading, 0);
}
