/*
 * Builds the inputs for module package tests: a miniature resource tree, its serialised bytes, and
 * files in the temporary home. WriteSigned hands the blocks to ModulePackage::Write with the
 * secret key, while WriteTree stores a serialised tree with no signing step. The key pair is
 * loaded by BuildKeyPair while the fixture object is constructed, so it is ready before a test
 * body runs.
 */
#include "PackageFixture.h"

#include "core/loading/ModulePackage.h"

#include <juce_graphics/juce_graphics.h>

juce::ValueTree PackageFixture::SmallRezTree (int apiVersion)
{
    // The two identifiers tie the tree together: the lookup entry "panel" gives skinId, the
    // resource stored under skinId holds the skin, and its "back" item names imageId, under which
    // the PNG is stored. Changing one use alone breaks that chain.
    const juce::String skinId = "00112233445566778899aabbccddeeff", imageId = "0f0e0d0c0b0a09080706050403020100";

    juce::ValueTree skin ("skin");
    skin.setProperty ("ID", skinId, nullptr);
    skin.setProperty ("Name", "panel", nullptr);
    juce::ValueTree item ("back");
    item.setProperty ("Type", "image", nullptr);
    item.setProperty ("ID", imageId, nullptr);
    juce::ValueTree section ("background");
    section.appendChild (item, nullptr);
    juce::ValueTree sections ("Sections");
    sections.appendChild (section, nullptr);
    skin.appendChild (sections, nullptr);

    auto resource = [] (const juce::String& id, int type, const juce::MemoryBlock& data) {
        juce::ValueTree r ("resource");
        r.setProperty ("id", id, nullptr);
        r.setProperty ("type", type, nullptr);
        r.setProperty ("data", data, nullptr);
        return r;
    };

    juce::MemoryOutputStream png;
    // Encodes a real 4 by 4 picture, cleared on creation, so that the image resource holds bytes a
    // decoder accepts.
    juce::PNGImageFormat().writeImageToStream (juce::Image (juce::Image::RGB, 4, 4, true), png);

    juce::ValueTree resources ("resources");
    resources.appendChild (resource (skinId, 4, Bytes (skin)), nullptr);
    resources.appendChild (resource (imageId, 1, png.getMemoryBlock()), nullptr);

    juce::ValueTree module ("module");
    module.setProperty ("panel", skinId, nullptr);
    juce::ValueTree lookup ("resourceLookup");
    lookup.appendChild (module, nullptr);

    juce::ValueTree themeNames ("themeNames");
    themeNames.setProperty ("name0", "Dark", nullptr);
    themeNames.setProperty ("name1", "Light", nullptr);
    themeNames.setProperty ("default_theme", "Dark", nullptr);
    juce::ValueTree info ("info");
    info.appendChild (themeNames, nullptr);

    juce::ValueTree rez ("rez");
    rez.setProperty ("apiVersion", apiVersion, nullptr);
    rez.appendChild (resources, nullptr);
    rez.appendChild (lookup, nullptr);
    rez.appendChild (info, nullptr);
    return rez;
}

juce::MemoryBlock PackageFixture::Bytes (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

juce::MemoryBlock PackageFixture::FileBytes (const char* path)
{
    juce::MemoryBlock bytes;
    // The result is not checked here: a missing file gives an empty block, and the caller has to
    // notice it.
    juce::File (path).loadFileAsData (bytes);
    return bytes;
}

juce::File PackageFixture::WriteSigned (const juce::String& name, const juce::MemoryBlock& code,
                                        const juce::MemoryBlock& rez, size_t loaderBytes, int buildNum) const
{
    const auto file = home.getChildFile (name);
    EXPECT_TRUE (ModulePackage::Write (file, buildNum, code, rez, keys.secretKey, loaderBytes));
    return file;
}

ModuleSignature::KeyPair PackageFixture::BuildKeyPair()
{
    ModuleSignature::KeyPair pair;
    // The secret key comes from a file whose path is set at build time. The public key is computed
    // from it, so the two halves cannot disagree.
    pair.secretKey = ModuleSignature::FromHex (juce::File (PLINKETT_SECRET_KEY_FILE).loadFileAsString(),
                                               ModuleSignature::SECRET_KEY_BYTES);
    pair.publicKey = ModuleSignature::PublicKeyOf (pair.secretKey);
    return pair;
}

juce::File PackageFixture::WriteTree (const juce::String& name, const juce::ValueTree& tree) const
{
    const auto file = home.getChildFile (name);
    // Both temporary blocks live until the end of the full expression, so the data pointer stays
    // valid during the write.
    EXPECT_TRUE (file.replaceWithData (Bytes (tree).getData(), Bytes (tree).getSize()));
    return file;
}
