#include "core/base/CheckedZip.h"

namespace CheckedZip
{
namespace
{
bool HasControlCharacter (const juce::String& text)
{
    for (auto c : text)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

bool IsFolderEntry (const juce::ZipFile::ZipEntry& entry)
{
    return entry.filename.endsWithChar ('/') || entry.filename.endsWithChar ('\\');
}
} // namespace

bool WithinLimits (const juce::ZipFile& zip, const Limits& limits)
{
    if (zip.getNumEntries() > limits.maxEntries)
        return false;
    juce::int64 total = 0;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        if (entry == nullptr || entry->uncompressedSize < 0)
            return false;
        total += entry->uncompressedSize;
        if (total > limits.maxTotalBytes)
            return false;
    }
    return true;
}

juce::StringArray SafeParts (const juce::ZipFile::ZipEntry& entry, bool backslashSeparates)
{
    const auto& name = entry.filename;
    if (entry.isSymbolicLink || name.isEmpty() || HasControlCharacter (name))
        return {};
    // Absolute names: a leading separator (either kind: a backslash would be one on Windows) or a drive letter.
    if (name.startsWithChar ('/') || name.startsWithChar ('\\') || (name.length() > 1 && name[1] == ':'))
        return {};

    juce::StringArray parts;
    parts.addTokens (name, backslashSeparates ? "/\\" : "/", "");
    parts.removeEmptyStrings();
    for (const auto& part : parts)
        if (part == "." || part == ".." || part.containsChar (':'))
            return {};
    return parts;
}

juce::File ChildOf (const juce::File& root, const juce::StringArray& parts)
{
    if (parts.isEmpty() || root == juce::File())
        return {};
    const auto child = root.getChildFile (parts.joinIntoString ("/"));
    return child.isAChildOf (root) ? child : juce::File();
}

bool WriteEntry (juce::ZipFile& zip, int index, const juce::File& destination, const juce::File& root)
{
    const auto* entry = zip.getEntry (index);
    if (entry == nullptr || entry->isSymbolicLink || ! destination.isAChildOf (root))
        return false;
    if (IsFolderEntry (*entry))
        return destination.createDirectory().wasOk();
    if (! destination.getParentDirectory().createDirectory().wasOk() || destination.isDirectory())
        return false;

    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));
    if (in == nullptr)
        return false;
    juce::TemporaryFile temp (destination);
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk())
            return false;
        // A cut-short or corrupt entry reads fewer bytes than its header promises.
        if (out.writeFromInputStream (*in, -1) != entry->uncompressedSize || ! in->isExhausted())
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

bool ExtractAll (juce::ZipFile& zip, const juce::File& root, bool backslashSeparates, juce::StringArray& skipped,
                 const Limits& limits)
{
    if (! WithinLimits (zip, limits) || ! root.createDirectory().wasOk())
        return false;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        const auto destination = ChildOf (root, SafeParts (*entry, backslashSeparates));
        if (destination == juce::File())
        {
            skipped.add (entry->filename);
            continue;
        }
        if (! WriteEntry (zip, i, destination, root))
            return false;
    }
    return true;
}
} // namespace CheckedZip
