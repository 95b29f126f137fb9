#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

/** Gives each test a fresh home with the module package the build made where the plug-in looks for it, so the
    plug-in loaded from its built binary starts with its module. */
class PackagedHome : public ::testing::Test
{
protected:
    /** `prefix`: the start of the temporary home's name, telling whose home a leftover folder was. */
    explicit PackagedHome (const char* prefix) : homePrefix (prefix) {}

    void SetUp() override
    {
        // mkdtemp picks and creates the folder in one step, so parallel test processes never share one.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile (juce::String (homePrefix) + "-XXXXXX").getFullPathName().toStdString();
        ASSERT_NE (mkdtemp (pattern.data()), nullptr);
        home = juce::File (pattern);
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        const auto target = home.getChildFile (".config/BriselAudio/Plinkett 72Q/Plugin/plugindatafile");
        ASSERT_TRUE (target.getParentDirectory().createDirectory());
        ASSERT_TRUE (juce::File (PLINKETT_PACKAGE_PATH).copyFileTo (target));
    }

    void TearDown() override
    {
        // By its bytes: JUCE's own deletion leaves names it cannot hold.
        std::error_code error;
        std::filesystem::remove_all (home.getFullPathName().toStdString(), error);
    }

    juce::File home;

private:
    const char* homePrefix;
};
