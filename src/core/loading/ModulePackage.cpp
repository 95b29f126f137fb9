#include "core/loading/ModulePackage.h"

#include "core/base/FileLayer.h"
#include "core/base/BoundedValueTreeReader.h"
#include "core/loading/ModuleSignature.h"

namespace
{
void Log (const juce::String& line)
{
    juce::Logger::writeToLog (line);
}
} // namespace

void ModulePackage::Note (const juce::String& line)
{
    if (! quiet)
        Log (line);
}

bool ModulePackage::Read (const juce::String& path, const juce::String& trustedKeyHex)
{
    file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    if (path.isEmpty() || ! file.existsAsFile())
    {
        Note ("Unable to load " + path);
        return false;
    }

    // The file is read once, in one piece, into a buffer of its size; the blocks stay in that buffer.
    juce::ValueTree tree;
    juce::String error;
    BoundedValueTreeReader::InPlaceBinaries binaries;
    auto read = FileLayer::Read (file, MAX_FILE_BYTES);
    readWhole = read.IsRead();
    if (read.state == FileLayer::ReadState::unreadable)
    {
        // Not opened: nothing of it is known, so its caller keeps it (FileLayer remembers why).
        return false;
    }
    bytes = std::move (read.bytes);
    if (! readWhole || bytes.isEmpty()
        || ! BoundedValueTreeReader::ReadLeavingBinariesInPlace (bytes.getData(), bytes.getSize(), tree, binaries, error))
    {
        Note ("Unable to read file " + path);
        return false;
    }

    hasBuildNum = tree.hasProperty ("BuildNum");
    buildNum = hasBuildNum ? (int) tree.getProperty ("BuildNum") : 0;

    if (! BoundedValueTreeReader::FindInPlaceBinary (binaries, tree, "code", code))
    {
        Note ("Error: LoadCodeRezFile: Invalid codeblock.");
        return false;
    }
    if (! BoundedValueTreeReader::FindInPlaceBinary (binaries, tree, "libraryLoader", libraryLoader))
    {
        Note ("Error: LoadCodeRezFile: Invalid library block.");
        return false;
    }
    if (! BoundedValueTreeReader::FindInPlaceBinary (binaries, tree, "rez", rez))
    {
        Note ("Error: LoadCodeRezFile: Invalid rez block.");
        return false;
    }

    // Nothing of a package is used before its signature holds: not its resources, not its code.
    juce::String reason;
    MemoryLoader::Digest signedDigest {};
    if (! ModuleSignature::Verify ({ bytes.getData(), bytes.getSize() }, libraryLoader, trustedKeyHex, reason,
                                   &signedDigest))
    {
        Note ("Error: LoadCodeRezFile: Invalid package signature: " + reason + ".");
        return false;
    }

    if (! BoundedValueTreeReader::Read (rez.getData(), rez.getSize(), rezTree, error))
    {
        Note ("Error: LoadCodeRezFile: Invalid rez block 2.");
        return false;
    }
    // The digest the signature holds names the code with the rest of the package: packages of the same bytes share
    // one linked image without the code being hashed a second time.
    if (ShouldLoadCode())
        codeDigest = signedDigest;
    return true;
}

juce::MemoryBlock ModulePackage::SignedBytes (const juce::ValueTree& tree, const juce::MemoryBlock& secretKey)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    auto bytes = out.getMemoryBlock();

    // The signature block is found as the shell will find it when it reads the file.
    juce::ValueTree read;
    BoundedValueTreeReader::InPlaceBinaries binaries;
    juce::String error;
    ByteRange loader;
    if (! BoundedValueTreeReader::ReadLeavingBinariesInPlace (bytes.getData(), bytes.getSize(), read, binaries, error)
        || ! BoundedValueTreeReader::FindInPlaceBinary (binaries, read, "libraryLoader", loader)
        || ! ModuleSignature::SignInPlace (bytes, loader, secretKey))
        return {};
    return bytes;
}

bool ModulePackage::Write (const juce::File& target, int buildNum, ByteRange code, ByteRange rez,
                           const juce::MemoryBlock& secretKey, size_t loaderBytes)
{
    const auto binary = [] (ByteRange block) { return juce::var (block.getData(), block.getSize()); };
    juce::ValueTree tree ("plugindata");
    if (buildNum >= 0)
        tree.setProperty ("BuildNum", buildNum, nullptr);
    tree.setProperty ("code", binary (code), nullptr);
    tree.setProperty ("libraryLoader", ModuleSignature::MakeLoaderBlock (secretKey, loaderBytes), nullptr);
    tree.setProperty ("rez", binary (rez), nullptr);

    const auto bytes = SignedBytes (tree, secretKey);
    if (bytes.isEmpty())
    {
        Log ("Unable to sign module package " + target.getFullPathName());
        return false;
    }
    return WriteBytes (target, bytes);
}

bool ModulePackage::WriteBytes (const juce::File& target, const juce::MemoryBlock& bytes)
{
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
        {
            Log ("Unable to write module package " + target.getFullPathName() + ": " + out.getStatus().getErrorMessage());
            return false;
        }
        out.write (bytes.getData(), bytes.getSize());
        out.flush();
        if (out.getStatus().failed())
        {
            Log ("Unable to write module package " + target.getFullPathName() + ": " + out.getStatus().getErrorMessage());
            return false;
        }
    }
    if (! temporary.overwriteTargetFileWithTemporary())
    {
        Log ("Unable to replace module package " + target.getFullPathName());
        return false;
    }
    return true;
}
