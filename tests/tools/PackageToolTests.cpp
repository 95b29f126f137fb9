/*
 * Checks module packages from the resource manifest to the finished file. One test builds the
 * resource tree in this process and looks into it; two run the packer as a child process, one to
 * read its package back through ModulePackage and one to see bad input refused. The remaining test
 * opens the package made by the build and lists the ELF sections of its code. Keys and packages
 * the tests write go into the fixture's home.
 */
#include "ResourceManifest.h"
#include "core/loading/ModulePackage.h"
#include "core/loading/ModuleSignature.h"
#include "gui/ResourceManager.h"
#include "prefs/KXPrefs.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <elf.h>
#include <link.h>

namespace
{
class PackageTool : public TempHome
{
protected:
    /** Runs the package writer; returns its exit code. */
    int Pack (juce::StringArray arguments, juce::String* output = nullptr)
    {
        // ChildProcess takes the first element as the program to run, so the packer's path goes in
        // front of its options.
        arguments.insert (0, PLINKETT_PACK_PATH);
        juce::ChildProcess process;
        if (! process.start (arguments))
            return -1;
        // Reading to the end of the output comes before the wait: a child that filled the pipe
        // with nobody reading would block and not exit.
        const auto text = process.readAllProcessOutput();
        if (output != nullptr)
            *output = text;
        // The output can end before the process does, so the exit code is read only after this
        // wait of at most 60 seconds.
        process.waitForProcessToFinish (60000);
        return (int) process.getExitCode();
    }

    // Stores the secret half as hex text for --secret-key. The file name is fixed, so a second
    // call in one test replaces the first key.
    juce::File WriteKey (const ModuleSignature::KeyPair& keys)
    {
        const auto file = home.getChildFile ("secret.key");
        file.replaceWithText (ModuleSignature::ToHex (keys.secretKey));
        return file;
    }

    const juce::File manifest { PLINKETT_MANIFEST_PATH };
    const juce::File resourceDir { PLINKETT_RESOURCE_DIR };
};
} // namespace

TEST_F (PackageTool, ManifestBecomesAResourceTreeWithResolvedNames)
{
    juce::ValueTree rez;
    juce::String error;
    ASSERT_TRUE (ResourceManifest::Build (manifest, resourceDir, rez, error)) << error;
    EXPECT_EQ ((int) rez.getProperty ("apiVersion"), 8);

    const auto panelId = ResourceManifest::IdFor ("module", "panel");
    const auto backgroundId = ResourceManifest::IdFor ("image", "background");
    // A missing child gives an invalid tree whose properties read as void, so a gap anywhere in
    // such a chain fails the comparison instead of crashing.
    EXPECT_EQ (rez.getChildWithName ("resourceLookup").getChildWithName ("module").getProperty ("panel").toString(), panelId);
    EXPECT_EQ (rez.getChildWithName ("resourceLookup").getChildWithName ("envelope")
                   .getProperty ("plinkett-envelope-node").toString(), "e7e1d0de0000000000000000000000a1")
        << "an entry's own identifier";

    juce::ValueTree panel, font;
    // Each resource's data is a serialised tree of its own. The panel is picked out by identifier
    // and the font by type, and both are checked after the loop.
    for (const auto& resource : rez.getChildWithName ("resources"))
    {
        const auto* data = resource.getProperty ("data").getBinaryData();
        ASSERT_NE (data, nullptr);
        if (resource.getProperty ("id").toString() == panelId)
            panel = juce::ValueTree::readFromData (data->getData(), data->getSize());
        if ((int) resource.getProperty ("type") == 6)
            font = juce::ValueTree::readFromData (data->getData(), data->getSize());
    }

    // The skin names its image by the image's identifier, and carries its own.
    EXPECT_EQ (panel.getProperty ("ID").toString(), panelId);
    EXPECT_EQ (panel.getChildWithName ("Sections").getChildWithName ("background").getChildWithName ("back")
                   .getProperty ("ID").toString(), backgroundId);
    EXPECT_EQ (font.getProperty ("extra font.fileName").toString(), "Plinkett Sans");
    EXPECT_GT (font.getProperty ("extra font.windowsBuffer").getBinaryData()->getSize(), 1000u);

    const auto info = rez.getChildWithName ("info");
    const auto themes = info.getChildWithName ("themeNames");
    EXPECT_EQ (themes.getProperty ("name0").toString(), "Dark");
    EXPECT_EQ (themes.getProperty ("name1").toString(), "Light");
    EXPECT_EQ (themes.getProperty ("default_theme").toString(), "Dark");
    // The property is the theme's name and its value the identifier of the module resource used
    // under that theme.
    EXPECT_EQ (info.getChildWithName ("controlThemes").getChildWithName ("_MODULE_").getProperty ("Light").toString(),
               ResourceManifest::IdFor ("module", "panel-light"));
}

TEST_F (PackageTool, WritesAPackageSignedWithTheGivenKey)
{
    // A fresh pair for each run shows that the packer signs with the key file it is given and not
    // with a fixed key.
    const auto keys = ModuleSignature::GenerateKeyPair();
    const auto out = home.getChildFile ("plugindatafile");
    juce::String output;
    ASSERT_EQ (Pack ({ "--code", PLINKETT_MODULE_PATH, "--resources", manifest.getFullPathName(), "--resource-dir",
                       resourceDir.getFullPathName(), "--secret-key", WriteKey (keys).getFullPathName(), "--out",
                       out.getFullPathName(), "--build-num", "5" }, &output), 0) << output;

    ModulePackage package;
    ASSERT_TRUE (package.Read (out.getFullPathName(), ModuleSignature::ToHex (keys.publicKey)));
    EXPECT_EQ (package.buildNum, 5);
    EXPECT_TRUE (package.ShouldLoadCode());
    juce::MemoryBlock library;
    juce::File (PLINKETT_MODULE_PATH).loadFileAsData (library);
    // The code must come back byte for byte, so the packer may neither strip nor pad the library.
    EXPECT_EQ (package.code, library);

    // Another key does not verify it.
    EXPECT_FALSE (package.Read (out.getFullPathName(), ModuleSignature::ToHex (ModuleSignature::GenerateKeyPair().publicKey)));
}

namespace
{
/** Names of the sections of an ELF image; empty when the image has no readable section table. */
juce::StringArray SectionNames (ByteRange image)
{
    juce::StringArray names;
    const auto* bytes = static_cast<const char*> (image.getData());
    // Anything shorter than an ELF header, an empty image included, gives no names.
    if (image.getSize() < sizeof (ElfW (Ehdr)))
        return names;
    ElfW (Ehdr) header;
    // The header is copied out because the image's bytes need not be aligned for the struct.
    std::memcpy (&header, bytes, sizeof (header));
    // Reads one entry of the section table, or an all-zero one when it would pass the image's end.
    // With 64-byte entries, index 3 lies 192 bytes after e_shoff.
    auto sectionAt = [&] (size_t index) {
        ElfW (Shdr) section {};
        const auto at = header.e_shoff + index * sizeof (section);
        if (at + sizeof (section) <= image.getSize())
            std::memcpy (&section, bytes + at, sizeof (section));
        return section;
    };
    // This section holds the names as zero-terminated strings, and sh_name is an offset into it: a
    // table at 1000 and an sh_name of 27 put the name at byte 1027.
    const auto strings = sectionAt (header.e_shstrndx);
    for (size_t i = 0; i < header.e_shnum; ++i)
    {
        const auto at = strings.sh_offset + sectionAt (i).sh_name;
        if (at >= image.getSize())
            continue;
        // The search for the terminator stops at the image's end; a name without one is left out.
        if (const auto* end = static_cast<const char*> (std::memchr (bytes + at, 0, image.getSize() - at)))
            names.add (juce::String (bytes + at, (size_t) (end - (bytes + at))));
    }
    return names;
}
} // namespace

TEST_F (PackageTool, BuiltPackageCarriesTheStrippedLibraryAndItsDebugInfoStaysInTheBuild)
{
    ModulePackage package;
    // Read with the key from KXPrefs, so the build must have signed the package with the matching
    // secret.
    ASSERT_TRUE (package.Read (PLINKETT_PACKAGE_PATH, KXPrefs::TrustedModuleKey()));

    const auto sections = SectionNames (package.code);
    // Without this the loop below would pass on an empty list, having checked nothing.
    ASSERT_TRUE (sections.contains (".text"));
    for (const auto& name : sections)
        EXPECT_FALSE (name.startsWith (".debug") || name == ".symtab") << name;

    juce::MemoryBlock debugInfo;
    ASSERT_TRUE (juce::File (PLINKETT_MODULE_DEBUG_INFO_PATH).loadFileAsData (debugInfo));
    EXPECT_TRUE (SectionNames (debugInfo).contains (".debug_info"));

    // The code is well under a megabyte once stripped; the resources add the panel artwork and the font.
    EXPECT_LT (package.code.getSize(), 1500u * 1024u);
    EXPECT_LT (juce::File (PLINKETT_PACKAGE_PATH).getSize(), 4 * 1024 * 1024);
}

TEST_F (PackageTool, RefusesWhatItCannotPack)
{
    const auto keyFile = WriteKey (ModuleSignature::GenerateKeyPair());
    const auto out = home.getChildFile ("plugindatafile");
    const juce::StringArray base { "--code", PLINKETT_MODULE_PATH, "--resources", manifest.getFullPathName(),
                                   "--resource-dir", resourceDir.getFullPathName(), "--out", out.getFullPathName() };

    EXPECT_NE (Pack (base), 0);   // no key
    // Each case starts from its own copy of the base arguments. This one has a valid key, so the
    // refusal comes from the loader size.
    auto tooSmall = base;
    tooSmall.addArray ({ "--secret-key", keyFile.getFullPathName(), "--loader-bytes", "10" });
    EXPECT_NE (Pack (tooSmall), 0);
    auto badKey = base;
    home.getChildFile ("bad.key").replaceWithText ("not a key");
    badKey.addArray ({ "--secret-key", home.getChildFile ("bad.key").getFullPathName() });
    EXPECT_NE (Pack (badKey), 0);
    // Nothing removes the output between the runs, so one check at the end covers all three
    // refusals.
    EXPECT_FALSE (out.exists());
}
