#pragma once

#include "core/base/ByteRange.h"
#include "core/loading/MemoryLoader.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

/** The module data file "plugindatafile": one binary value tree with the blocks "code" (the module library's ELF
    image), "libraryLoader" (the signature block, ModuleSignature), "rez" (the resource tree as a binary value tree)
    and an optional integer "BuildNum". The file comes from outside, so it is read through the bounded value-tree
    reader and its signature is checked before its resource tree is parsed. Any thread. */
class ModulePackage
{
public:
    /** Module code is linked only when the library-loader block holds at least this many bytes. */
    static constexpr size_t MIN_CODE_LOADER_BYTES = 2049;
    /** Larger files are refused before they are read. */
    static constexpr juce::int64 MAX_FILE_BYTES = 512 * 1024 * 1024;

    /** Reads and checks the package at `path` in the loader's order: the file exists and is no folder, opens, is a
        value tree, has binary "code", "libraryLoader" and "rez" blocks, is signed by `trustedKeyHex`, and its "rez"
        block is a value tree. Each failure logs its line (none when the file cannot be opened) and returns false.
        A package that passes and whose code is to be linked also has the code's digest taken, for the link. */
    bool Read (const juce::String& path, const juce::String& trustedKeyHex);

    /** True when the library-loader block is large enough for the module code to be linked. */
    bool ShouldLoadCode() const { return libraryLoader.getSize() >= MIN_CODE_LOADER_BYTES; }

    /** The bytes of a package file for `tree`, signed with `secretKey`: the tree's "libraryLoader" must hold an
        unsigned signature block (ModuleSignature::MakeLoaderBlock), whose signature is filled in over the whole file.
        Empty when the tree has no such block or the key is malformed. */
    static juce::MemoryBlock SignedBytes (const juce::ValueTree& tree, const juce::MemoryBlock& secretKey);

    /** Writes a package signed with `secretKey` whole: to a temporary sibling, then renamed over `file`. A negative
        `buildNum` leaves "BuildNum" out; the library-loader block holds `loaderBytes` bytes. Returns false, with a
        log line, when signing, writing or renaming fails. */
    static bool Write (const juce::File& file, int buildNum, ByteRange code, ByteRange rez,
                       const juce::MemoryBlock& secretKey, size_t loaderBytes = MIN_CODE_LOADER_BYTES);

    /** Writes package bytes whole, as Write does. */
    static bool WriteBytes (const juce::File& file, const juce::MemoryBlock& bytes);

    ModulePackage() = default;

    /** When set, a failed read logs nothing: for a read ahead, whose caller reads again to report a failure. */
    bool quiet = false;

    juce::File file;
    /** True once the file was read whole: only such a package, when it fails its checks, is one to replace. */
    bool readWhole = false;
    bool hasBuildNum = false;
    int buildNum = 0;
    /** The file's bytes, as read. */
    juce::MemoryBlock bytes;
    /** The blocks, where they lie in `bytes`: not copied. */
    ByteRange code, libraryLoader, rez;
    /** MemoryLoader's digest of `code`, once the package passed its checks, when its code is to be linked. */
    std::optional<MemoryLoader::Digest> codeDigest;
    juce::ValueTree rezTree;

private:
    void Note (const juce::String& line);

    JUCE_DECLARE_NON_COPYABLE (ModulePackage)
};
