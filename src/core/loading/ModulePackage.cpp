#include "core/loading/ModulePackage.h"

#include "core/base/BoundedValueTreeReader.h"
#include "core/loading/ModuleSignature.h"

namespace
{
/** Moves a binary block out of the tree just read (the tree is the reader's own): no copy. */
bool TakeBinary (const juce::ValueTree& tree, const char* name, juce::MemoryBlock& out)
{
    const auto& value = tree.getProperty (name);
    if (! value.isBinaryData())
        return false;
    out.swapWith (*value.getBinaryData());
    return true;
}

void Log (const juce::String& line)
{
    juce::Logger::writeToLog (line);
}
} // namespace

bool ModulePackage::Read (const juce::String& path, const juce::String& trustedKeyHex)
{
    file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    if (path.isEmpty() || ! file.existsAsFile())
    {
        Log ("Unable to load " + path);
        return false;
    }

    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return false;

    // The file is read once, in one piece, into a buffer of its size; the blocks are taken out of the tree read
    // from it without further copies.
    juce::ValueTree tree;
    juce::String error;
    juce::MemoryBlock bytes;
    const auto size = stream.getTotalLength();
    if (size > 0 && size <= MAX_FILE_BYTES)
        bytes.setSize ((size_t) size);
    if (bytes.isEmpty() || stream.read (bytes.getData(), (int) size) != (int) size
        || ! BoundedValueTreeReader::Read (bytes.getData(), bytes.getSize(), tree, error))
    {
        Log ("Unable to read file " + path);
        return false;
    }
    bytes.reset();

    hasBuildNum = tree.hasProperty ("BuildNum");
    buildNum = hasBuildNum ? (int) tree.getProperty ("BuildNum") : 0;

    if (! TakeBinary (tree, "code", code))
    {
        Log ("Error: LoadCodeRezFile: Invalid codeblock.");
        return false;
    }
    if (! TakeBinary (tree, "libraryLoader", libraryLoader))
    {
        Log ("Error: LoadCodeRezFile: Invalid library block.");
        return false;
    }
    if (! TakeBinary (tree, "rez", rez))
    {
        Log ("Error: LoadCodeRezFile: Invalid rez block.");
        return false;
    }

    // Nothing of a package is used before its signature holds: not its resources, not its code.
    juce::String reason;
    if (! ModuleSignature::Verify (libraryLoader, code, rez, hasBuildNum ? std::optional<int> (buildNum) : std::nullopt,
                                  trustedKeyHex, reason))
    {
        Log ("Error: LoadCodeRezFile: Invalid package signature: " + reason + ".");
        return false;
    }

    if (! BoundedValueTreeReader::Read (rez.getData(), rez.getSize(), rezTree, error))
    {
        Log ("Error: LoadCodeRezFile: Invalid rez block 2.");
        return false;
    }
    return true;
}

bool ModulePackage::Write (const juce::File& target, int buildNum, const juce::MemoryBlock& code,
                           const juce::MemoryBlock& libraryLoader, const juce::MemoryBlock& rez)
{
    juce::ValueTree tree ("plugindata");
    if (buildNum >= 0)
        tree.setProperty ("BuildNum", buildNum, nullptr);
    tree.setProperty ("code", code, nullptr);
    tree.setProperty ("libraryLoader", libraryLoader, nullptr);
    tree.setProperty ("rez", rez, nullptr);

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
        {
            Log ("Unable to write module package " + target.getFullPathName() + ": " + out.getStatus().getErrorMessage());
            return false;
        }
        tree.writeToStream (out);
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
