// Packs the module library and its resources into the signed module package "plugindatafile".
//
//   plinkett_pack --code LIBRARY.so --resources MANIFEST.xml [--resource-dir DIR] --secret-key FILE
//                 --out FILE [--build-num N] [--loader-bytes N]

#include "ResourceManifest.h"
#include "core/loading/ModulePackage.h"
#include "core/loading/ModuleSignature.h"

#include <iostream>

namespace
{
// Prints the message to standard error and returns 1, so that main can report a failure and leave
// with a failing exit code in a single return statement.
int Fail (const juce::String& message)
{
    std::cerr << "plinkett_pack: " << message << std::endl;
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringPairArray options;
    // Arguments are read as name and value pairs, two at a time. Leading dashes are stripped from
    // the name, so "--out pkg" is stored as "out" with the value "pkg"; a repeated option keeps
    // its last value.
    for (int i = 1; i + 1 < argc; i += 2)
        options.set (juce::String (argv[i]).trimCharactersAtStart ("-"), juce::String (argv[i + 1]));

    // An option given with an empty value counts as missing, because the test looks at the text
    // and not at whether the key exists.
    const auto required = { "code", "resources", "secret-key", "out" };
    for (auto* name : required)
        if (options[name].isEmpty())
            return Fail ("missing --" + juce::String (name)
                         + "\nusage: plinkett_pack --code LIB --resources MANIFEST --secret-key FILE --out FILE"
                           " [--resource-dir DIR] [--build-num N] [--loader-bytes N]");

    // getChildFile returns an absolute path unchanged, so each path option may be absolute or
    // relative to the working directory.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto manifest = cwd.getChildFile (options["resources"]);
    const auto resourceDir = options["resource-dir"].isNotEmpty() ? cwd.getChildFile (options["resource-dir"])
                                                                  : manifest.getParentDirectory();

    juce::MemoryBlock code;
    if (! cwd.getChildFile (options["code"]).loadFileAsData (code))
        return Fail ("cannot read " + options["code"]);

    juce::ValueTree rezTree;
    juce::String error;
    if (! ResourceManifest::Build (manifest, resourceDir, rezTree, error))
        return Fail (error);
    // The package takes the resources as bytes, so the tree is flattened into JUCE's binary stream
    // form first.
    juce::MemoryOutputStream rezStream;
    rezTree.writeToStream (rezStream);
    const auto rez = rezStream.getMemoryBlock();

    const auto secretKey = ModuleSignature::FromHex (cwd.getChildFile (options["secret-key"]).loadFileAsString(),
                                                     ModuleSignature::SECRET_KEY_BYTES);
    if (secretKey.isEmpty())
        return Fail ("the secret key file holds no key");

    const auto loaderBytes = options["loader-bytes"].isNotEmpty() ? (size_t) options["loader-bytes"].getLargeIntValue()
                                                                  : ModulePackage::MIN_CODE_LOADER_BYTES;
    // Without --build-num, -1 is passed on to Write.
    const int buildNum = options["build-num"].isNotEmpty() ? options["build-num"].getIntValue() : -1;
    // Checked before Write so that too small a loader size gets its own message instead of the
    // general write failure.
    if (loaderBytes < ModuleSignature::HEADER_BYTES)
        return Fail ("cannot sign: the signature block needs at least "
                     + juce::String ((int) ModuleSignature::HEADER_BYTES) + " bytes");

    if (! ModulePackage::Write (cwd.getChildFile (options["out"]), buildNum, code, rez, secretKey, loaderBytes))
        return Fail ("cannot write " + options["out"]);
    return 0;
}
