#pragma once

#include "core/loading/ModuleSignature.h"
#include "support/CapturingLogger.h"
#include "support/TempHome.h"

#include <juce_data_structures/juce_data_structures.h>

/** A temporary home with the build's key pair (the one the shell trusts) and helpers that write real module
    packages: signed with that key, or broken on purpose. */
class PackageFixture : public TempHome
{
protected:
    static constexpr size_t CODE_LOADER_BYTES = 2049;

    /** A small resource tree: interface level 8, a skin naming an image, the lookup and two themes. */
    static juce::ValueTree SmallRezTree (int apiVersion = 8);
    static juce::MemoryBlock Bytes (const juce::ValueTree& tree);
    static juce::MemoryBlock FileBytes (const char* path);

    /** Writes a package with these blocks, signed with the test's key. */
    juce::File WriteSigned (const juce::String& name, const juce::MemoryBlock& code, const juce::MemoryBlock& rez,
                            size_t loaderBytes = CODE_LOADER_BYTES, int buildNum = 7) const;

    /** Writes `tree` as a package file as it is. */
    juce::File WriteTree (const juce::String& name, const juce::ValueTree& tree) const;

    juce::String TrustedKey() const { return ModuleSignature::ToHex (keys.publicKey); }

    /** The key pair that signed the built package; its public half is built into the shell. */
    static ModuleSignature::KeyPair BuildKeyPair();

    ModuleSignature::KeyPair keys = BuildKeyPair();
    CapturingLogger log;
};
