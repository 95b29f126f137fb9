/*
 * Checks the utility functions, where possible against results worked out separately. The cipher
 * test unpacks the encoded text with its own decoder and decrypts it block by block with JUCE's
 * BlowFish, so a mistake shared by the encrypting and decrypting functions would still show. The
 * folder and opener tests run on fixtures derived from TempHome, which supplies `home`. The opener
 * fixture also puts a script first on PATH, and its test compares what that script recorded with
 * the targets that were accepted.
 */
#include "core/base/UtilityFunctions.h"
#include "support/TempHome.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

namespace
{
/** Decodes JUCE's own base-64 form exactly as documented: "count.", then 6-bit groups, least significant bit first,
    in the alphabet ".ABC...xyz0123456789+". Independent of MemoryBlock::fromBase64Encoding. */
std::vector<juce::uint8> DecodeJuceBase64 (const juce::String& text)
{
    static const juce::String alphabet (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+");
    // Without a full stop `dot` is -1, the count text is empty and the result has no bytes.
    const int dot = text.indexOfChar ('.');
    const int count = text.substring (0, dot).getIntValue();
    const auto digits = text.substring (dot + 1);

    // Starts zeroed because the loop below only ever ORs bits in.
    std::vector<juce::uint8> bytes ((size_t) count, 0);
    int bit = 0;
    for (auto c : digits)
    {
        const int value = alphabet.indexOfChar (c);
        EXPECT_GE (value, 0) << "character outside the alphabet";
        // Digits can carry more bits than the bytes need: 8 bytes are 64 bits but take 11 digits,
        // or 66 bits. The bounds test drops the spare ones, which would otherwise land past the
        // end of the vector.
        for (int b = 0; b < 6; ++b, ++bit)
            if ((value >> b) & 1 && bit / 8 < count)
                bytes[(size_t) (bit / 8)] |= (juce::uint8) (1 << (bit % 8));
    }
    return bytes;
}
} // namespace

TEST (UtilityFunctions, IsSVGSniffsOnlyTheFirstBytes)
{
    // The letters "svg" stand after the zero byte, so a search that ran on past it would wrongly
    // report a match.
    const juce::uint8 png[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 's', 'v', 'g' };
    juce::String late = juce::String::repeatedString ("x", 128) + "svg";
    // 125 + 3 = 128, so the word ends exactly on the last byte sniffed, while in `late` it begins
    // at offset 128, just outside.
    juce::String justInside = juce::String::repeatedString ("x", 125) + "svg";

    struct Case { const char* name; const void* data; int size; bool expected; };
    // Rows hold raw pointers into `late` and `justInside`, so both strings must outlive the table
    // and stay unmodified.
    const Case cases[] = {
        { "svg element", "<svg xmlns=...>", 15, true },
        { "capitals", "<?xml?><SVG>", 12, true },
        { "after 128 bytes", late.toRawUTF8(), late.length(), false },
        { "ends at byte 128", justInside.toRawUTF8(), justInside.length(), true },
        { "png with zero byte", png, (int) sizeof (png), false },
        { "count limits the sniff", "<svg>", 2, false },
        { "zero count", "<svg>", 0, false },
        { "null data", nullptr, 10, false },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (IsSVG (c.data, c.size), c.expected);
    }
}

TEST (UtilityFunctions, CipherOutputForm)
{
    const juce::String key ("a key built at run time");
    const juce::BlowFish cipher (key.toRawUTF8(), (int) strlen (key.toRawUTF8()));

    struct Case { juce::String text; int cipherBytes; int characters; };
    // Padding is added even to a full block: 3 bytes grow to 8, 8 grow to 16, and the third text,
    // 12 bytes in UTF-8, gains 4. The digit count is the bits divided by 6, rounded up: 64 bits
    // give 11, 128 give 22.
    const Case cases[] = { { "abc", 8, 11 }, { "abcdefgh", 16, 22 }, { juce::String::fromUTF8 ("Grüße, ☃"), 16, 22 } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto encrypted = EncryptTextToBase64String (c.text, key);
        EXPECT_TRUE (encrypted.startsWith (juce::String (c.cipherBytes) + "."));
        EXPECT_EQ (encrypted.fromFirstOccurrenceOf (".", false, false).length(), c.characters);

        // Each 8-byte block deciphers on its own (no chaining), and the padding is RFC 2898's.
        auto bytes = DecodeJuceBase64 (encrypted);
        ASSERT_EQ ((int) bytes.size(), c.cipherBytes);
        for (size_t block = 0; block < bytes.size(); block += 8)
        {
            juce::uint32 halves[2];
            memcpy (halves, bytes.data() + block, 8);
            cipher.decrypt (halves[0], halves[1]);
            memcpy (bytes.data() + block, halves, 8);
        }
        const auto utf8 = c.text.toUTF8();
        const auto length = strlen (utf8.getAddress());
        // Ranges from 1 to 8 and is never 0: a length of 8 gives 8, a length of 12 gives 4.
        const auto pad = (juce::uint8) (8 - length % 8);
        // Has to be fatal, since the memcmp below reads `length` bytes from the buffer.
        ASSERT_EQ (bytes.size(), length + pad);
        EXPECT_EQ (memcmp (bytes.data(), utf8.getAddress(), length), 0);
        for (size_t i = length; i < bytes.size(); ++i)
            EXPECT_EQ (bytes[i], pad);

        EXPECT_EQ (DecryptTextFromBase64String (encrypted, key), c.text);
        EXPECT_NE (DecryptTextFromBase64String (encrypted, "another key"), c.text);
    }

    EXPECT_EQ (EncryptTextToBase64String ({}, key), "");
    EXPECT_EQ (DecryptTextFromBase64String ({}, key), "");
    // Text without the count and full stop can't be decoded, and gives an empty string.
    EXPECT_EQ (DecryptTextFromBase64String ("no full stop", key), "");
}

TEST (UtilityFunctions, MenuGlyphsOnlyOnMac)
{
    // Expects each text back unchanged, so this holds only on platforms where no glyphs are
    // substituted.
    for (auto text : { "command + shift + S", "ctrl + cursor left", "[Tab] Sustain or [Shift]+[Tab] Lock Sustain" })
        EXPECT_EQ (ReplaceWithNiceMenuChars (text), juce::String (text));
}

class UserFolder : public TempHome {};

TEST_F (UserFolder, FollowsTheDataAreas)
{
    const auto config = home.getChildFile (".config").getFullPathName();
    EXPECT_EQ (GetUserFolder (false, false), config);
    EXPECT_EQ (GetUserFolder (false, true), config + "/BriselAudio");
    EXPECT_EQ (GetUserFolder (true, true),
               juce::File::getSpecialLocation (juce::File::commonDocumentsDirectory).getFullPathName() + "/BriselAudio");
    // Asking for the path must not create the folder.
    EXPECT_FALSE (juce::File (GetUserFolder (false, true)).exists());
}

/** A stand-in `xdg-open` first on PATH that writes its arguments to a file, so the opener runs for real. */
class Opener : public TempHome
{
protected:
    void SetUp() override
    {
        TempHome::SetUp();
        bin = home.getChildFile ("bin");
        ASSERT_TRUE (bin.createDirectory().wasOk());
        const auto script = bin.getChildFile ("xdg-open");
        // Writes one line per argument, so a target split at a space would show up as extra lines.
        // The line ending is given as "\n" because JUCE's default of "\r\n" would spoil the "#!"
        // line.
        ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> \"" + record.getFullPathName()
                                             + "\"; done\n",
                                             false, false, "\n"));
        ASSERT_TRUE (script.setExecutePermission (true));
        savedPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        // The old PATH stays behind the new entry, so ordinary commands are still found.
        setenv ("PATH", (bin.getFullPathName() + ":" + savedPath).toRawUTF8(), 1);
    }

    void TearDown() override
    {
        setenv ("PATH", savedPath.toRawUTF8(), 1);
        TempHome::TearDown();
    }

    juce::File bin;
    // Chosen while the fixture is constructed, because SetUp writes this path into the script. It
    // lies outside `home`, so the test deletes it itself.
    juce::File record = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("opened", ".txt");
    juce::String savedPath;
};

TEST_F (Opener, OpensFoldersAndWebAddressesOnlyAsOneArgument)
{
    const auto folder = home.getChildFile ("a folder; with 'quotes'");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    struct Case
    {
        juce::String target;
        bool opened;
    };
    // Accepted targets include spaces, quotes and shell characters that a shell would split or
    // expand, and a scheme in capitals. Other schemes, relative paths and absolute paths to
    // nothing are refused.
    const Case cases[] = {
        { folder.getFullPathName(), true },
        { "https://example.com/a b?c=1&d=$(id)", true },
        { "HTTP://example.com", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "relative/folder", false },
        { home.getChildFile ("missing").getFullPathName(), false },
    };
    juce::StringArray expected;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target);
        EXPECT_EQ (OpenFolderOrAddress (c.target), c.opened);
        if (c.opened)
            expected.add (c.target);
    }
    // The script appends, so lines follow call order, and a refused target that still reached it
    // would add a line. Trimming the end removes the last newline before the split.
    EXPECT_EQ (juce::StringArray::fromLines (record.loadFileAsString().trimEnd()), expected)
        << "each target reached the opener whole, as one argument";
    record.deleteFile();
}
