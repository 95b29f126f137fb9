#include "core/base/CheckedZip.h"

#include "core/base/FileLayer.h"
#include "core/base/OutsideText.h"
#include "core/base/TemporarySibling.h"

#include <cstring>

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

constexpr int COPY_BYTES = 65536;
constexpr mode_t NEW_FILE_MODE = 0644;
} // namespace

bool HasValidName (const juce::ZipFile::ZipEntry& entry)
{
    // The raw bytes JUCE holds, measured without walking characters.
    const char* raw = entry.filename.toRawUTF8();
    return OutsideText::IsValidUtf8 (raw, std::strlen (raw));
}

juce::String NameForLog (const juce::ZipFile& zip, int index)
{
    const auto* entry = zip.getEntry (index);
    if (entry == nullptr || ! HasValidName (*entry))
        return "entry " + juce::String (index) + " (name not UTF-8)";
    return OutsideText::QuoteForLog (entry->filename, 256);
}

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
    if (! HasValidName (entry) || entry.isSymbolicLink || name.isEmpty() || HasControlCharacter (name))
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

bool WriteEntry (juce::ZipFile& zip, int index, const juce::File& destination, const juce::File& root,
                 juce::int64* budget, FileLayer::WriteResult* outcome)
{
    FileLayer::WriteResult result { FileLayer::WriteOutcome::failed, {}, 0 };
    const auto done = [&result, outcome] (bool written) {
        if (outcome != nullptr)
            *outcome = result;
        return written;
    };
    const auto* entry = zip.getEntry (index);
    if (entry == nullptr || ! HasValidName (*entry) || entry->isSymbolicLink || entry->uncompressedSize < 0
        || ! destination.isAChildOf (root))
    {
        result.cause = "not an entry to unpack there";
        return done (false);
    }
    if (IsFolderEntry (*entry))
    {
        const auto made = destination.createDirectory();
        result = { made.wasOk() ? FileLayer::WriteOutcome::written : FileLayer::WriteOutcome::failed,
                   made.getErrorMessage(), 0 };
        return done (made.wasOk());
    }
    if (const auto made = destination.getParentDirectory().createDirectory(); made.failed())
    {
        result.cause = "cannot make the folder (" + made.getErrorMessage() + ")";
        return done (false);
    }
    if (destination.isDirectory())
    {
        result.cause = "a folder is in the way";
        return done (false);
    }

    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));
    if (in == nullptr)
    {
        result.cause = "the entry cannot be read";
        return done (false);
    }
    // Through the file layer, as every file the musician keeps: one that cannot be read is never replaced, a
    // damaged one is moved aside, and the bytes go to a hidden sibling renamed over it whole, which a failed write
    // removes and the next start's sweep clears after a killed one.
    const auto declared = entry->uncompressedSize;
    const auto allowed = budget != nullptr ? juce::jmin (declared, *budget) : declared;
    juce::int64 unpacked = 0;
    FileLayer::WriteOptions options;
    options.newFileMode = NEW_FILE_MODE;
    // An archive holds many files; each is renamed whole without a flush of its own.
    options.flush = false;
    result = FileLayer::WriteStreamed (
        destination,
        [&] (TemporarySibling& temp, juce::String& error) {
            // Counted while unpacking: a header that understates the size stops the copy at the first byte past
            // it, and a cut-short or corrupt entry reads fewer bytes than its header promises.
            juce::HeapBlock<char> buffer (COPY_BYTES);
            for (;;)
            {
                const auto count = in->read (buffer.get(), COPY_BYTES);
                if (count <= 0)
                    break;
                unpacked += count;
                if (unpacked > allowed)
                {
                    error = "the entry unpacks to more than it declares";
                    return false;
                }
                if (! temp.Write (buffer.get(), (size_t) count))
                    return false;
            }
            if (unpacked != declared || ! in->isExhausted())
            {
                error = "the entry unpacks to less than it declares";
                return false;
            }
            return true;
        },
        options);
    if (budget != nullptr)
        *budget -= unpacked;
    return done (result.Saved());
}

bool ExtractAll (juce::ZipFile& zip, const juce::File& root, bool backslashSeparates, juce::StringArray& skipped,
                 const Limits& limits)
{
    if (! WithinLimits (zip, limits) || ! root.createDirectory().wasOk())
        return false;
    auto budget = limits.maxTotalBytes;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        const auto destination = ChildOf (root, SafeParts (*entry, backslashSeparates));
        if (destination == juce::File())
        {
            skipped.add (NameForLog (zip, i));
            continue;
        }
        if (! WriteEntry (zip, i, destination, root, &budget))
            return false;
    }
    return true;
}
} // namespace CheckedZip
