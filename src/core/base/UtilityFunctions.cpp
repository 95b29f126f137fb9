/*
 * Small helpers without shared state: telling SVG data by its first bytes, turning text into
 * enciphered base-64 and back, menu glyphs, data folder paths, opening targets on the desktop and
 * tidying the computer's name. The two cipher functions meet in one key setup, so they must change
 * together. A web address passes through a stricter gate first and then takes the same road to
 * xdg-open as folders and files.
 */
#include "core/base/UtilityFunctions.h"

#include "core/base/OutsideText.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstring>

namespace
{
constexpr int SVG_SNIFF_BYTES = 128;
constexpr int CIPHER_BLOCK_BYTES = 8;
constexpr int OPENER_WAIT_MS = 2000;

bool IsWebAddress (const juce::String& text)
{
    return text.startsWithIgnoreCase ("http://") || text.startsWithIgnoreCase ("https://");
}

juce::BlowFish MakeCipher (const juce::String& key)
{
    // sizeInBytes counts the terminating zero and the cipher key must not: "abc" has 4 bytes here
    // and gives a key of 3. Changing this makes text enciphered earlier unreadable.
    const auto keyBytes = key.toUTF8();
    return juce::BlowFish (keyBytes.getAddress(), (int) keyBytes.sizeInBytes() - 1);
}
} // namespace

bool IsSVG (const void* data, int numBytes)
{
    // A negative count stays negative here and is turned away by the next test before any byte is
    // read.
    const int n = juce::jmin (numBytes, SVG_SNIFF_BYTES);
    if (data == nullptr || n <= 0)
        return false;

    auto* bytes = static_cast<const juce::uint8*> (data);
    juce::String text;
    // Code points 0x80 to 0xFF take two bytes in UTF-8, so 128 input bytes need at most 256.
    text.preallocateBytes ((size_t) n * 2);
    for (int i = 0; i < n && bytes[i] != 0; ++i)
        text += (juce::juce_wchar) bytes[i];

    return text.containsIgnoreCase ("svg");
}

juce::String EncryptTextToBase64String (const juce::String& text, const juce::String& key)
{
    if (text.isEmpty())
        return {};

    const auto utf8 = text.toUTF8();
    juce::MemoryBlock block (utf8.getAddress(), utf8.sizeInBytes() - 1);

    // BlowFish::encrypt pads to whole 8-byte blocks (a full block when already aligned) and enciphers each block on
    // its own, halves read little-endian.
    MakeCipher (key).encrypt (block);
    jassert (block.getSize() % CIPHER_BLOCK_BYTES == 0);
    return block.toBase64Encoding();
}

juce::String DecryptTextFromBase64String (const juce::String& text, const juce::String& key)
{
    if (text.isEmpty())
        return {};

    juce::MemoryBlock block;
    if (! block.fromBase64Encoding (text))
        return {};

    // Deciphers in place, so the block must already hold the decoded bytes; a wrong key shows up
    // only in the checks that follow.
    MakeCipher (key).decrypt (block);
    // The text ends at its padding; deciphered bytes that are not UTF-8 (a damaged file, a wrong key) give nothing.
    const auto* bytes = static_cast<const char*> (block.getData());
    const auto* end = static_cast<const char*> (std::memchr (bytes, 0, block.getSize()));
    const auto length = (size_t) ((end != nullptr ? end : bytes + block.getSize()) - bytes);
    if (! OutsideText::IsValidUtf8 (bytes, length))
        return {};
    return juce::String::fromUTF8 (bytes, (int) length);
}

juce::String ReplaceWithNiceMenuChars (const juce::String& text)
{
   #if JUCE_MAC
    struct Row { const char* from; juce::juce_wchar glyph; };
    // Order matters: "command + " stands before "command +" so that the trailing blank goes too,
    // and "[tab]" before "tab" so that no brackets remain. "command + S" becomes the glyph and S.
    static const Row rows[] = {
        { "command + ", 0x2318 }, { "command +", 0x2318 }, { "[shift]+", 0x21e7 }, { "shift + ", 0x21e7 },
        { "shift +", 0x21e7 },    { "alt + ", 0x2325 },    { "alt +", 0x2325 },     { "ctrl + ", 0x2303 },
        { "ctrl +", 0x2303 },     { "control + ", 0x2303 }, { "control +", 0x2303 }, { "backspace", 0x232b },
        { "delete", 0x2326 },     { "[tab]", 0x21e5 },     { "tab", 0x21e5 },       { "cursor left", 0x2190 },
        { "cursor right", 0x2192 }
    };

    auto result = text;
    for (auto& row : rows)
    {
        const juce::String from (row.from);
        const juce::String glyph = juce::String::charToString (row.glyph);
        // The search resumes behind the inserted glyph, so replaced text is not scanned again by
        // the same row.
        for (int i = result.indexOfIgnoreCase (from); i >= 0; i = result.indexOfIgnoreCase (i + glyph.length(), from))
            result = result.replaceSection (i, from.length(), glyph);
    }
    return result;
   #else
    return text;
   #endif
}

juce::String GetUserFolder (bool sharedArea, bool makerFolder)
{
    const auto base = juce::File::getSpecialLocation (sharedArea ? juce::File::commonDocumentsDirectory
                                                                 : juce::File::userApplicationDataDirectory);
    auto path = base.getFullPathName();
    if (makerFolder)
        path << "/" << MAKER_FOLDER_NAME;
    return path;
}

bool OpenFolderOrAddress (const juce::String& target)
{
    const bool isAddress = IsWebAddress (target);
    // The absolute-path test comes first because juce::File expects a full path; "docs" is refused
    // without building one.
    if (! isAddress && ! (juce::File::isAbsolutePath (target) && juce::File (target).exists()))
    {
        juce::Logger::writeToLog ("OpenFolderOrAddress() refused " + target.quoted());
        return false;
    }

    juce::ChildProcess opener;
    // The flags of 0 ask for no output pipes, so there is nothing to drain while waiting.
    if (! opener.start (juce::StringArray { "xdg-open", target }, 0))
    {
        juce::Logger::writeToLog ("OpenFolderOrAddress() could not start xdg-open for " + target.quoted());
        return false;
    }
    // xdg-open hands the target to the desktop's opener and ends; waiting reaps it, so no zombie stays behind.
    opener.waitForProcessToFinish (OPENER_WAIT_MS);
    // True even when the wait ran out; the exit code is not looked at.
    return true;
}

bool OpenWebAddress (const juce::String& address)
{
    if (! IsWebAddress (address))
    {
        juce::Logger::writeToLog ("OpenWebAddress() refused " + address.quoted());
        return false;
    }
    return OpenFolderOrAddress (address);
}

juce::String CleanComputerName()
{
    return CleanComputerName (juce::SystemStats::getComputerName());
}

juce::String CleanComputerName (juce::String name)
{
    // A trailing "(n)" marks a name the network made unique; it is not the user's name for the machine.
    if (name.length() >= 5 && name.getLastCharacters (3).matchesWildcard ("(?)", false))
        name = name.dropLastCharacters (3);
    // Removes the blank left before the suffix: "Studio (2)" becomes "Studio " and then "Studio".
    return name.trim();
}
