// libFuzzer target for the module package reader: any bytes as a package file must give a clean refusal, never a
// crash, a hang or an unbounded allocation. Build with -DPLINKETT_FUZZ=ON and clang; tools/run-fuzz.sh runs it.

#include "core/loading/ModulePackage.h"
#include "core/loading/ModuleSignature.h"

#include <cstddef>
#include <cstdint>

namespace
{
/** Silences the reader's log lines, which would otherwise flood the fuzzer's output. */
struct QuietLogger : juce::Logger
{
    void logMessage (const juce::String&) override {}
};

struct Setup
{
    Setup()
    {
        juce::Logger::setCurrentLogger (&logger);
        file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("plinkett-fuzz-" + juce::String (juce::Time::currentTimeMillis()))
                   .getChildFile ("plugindatafile");
        file.getParentDirectory().createDirectory();
        trustedKey = ModuleSignature::ToHex (ModuleSignature::GenerateKeyPair().publicKey);
    }

    QuietLogger logger;
    juce::File file;
    juce::String trustedKey;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static auto* setup = new Setup();

    setup->file.replaceWithData (data, size);
    ModulePackage package;
    package.Read (setup->file.getFullPathName(), setup->trustedKey);
    return 0;
}
