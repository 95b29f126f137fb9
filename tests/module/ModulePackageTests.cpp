/*
 * Exercises reading signed package files with ModulePackage and fetching them ahead of time with
 * PackagePrefetch. The tests write files into the fixture's home folder, read them against a
 * trusted key, then compare the result and the exact captured log lines. Many broken inputs come
 * from signing a sound tree, editing one property and writing it out without signing again. The
 * prefetch tests call Start, then Take, with the file or key varied around them, and compare
 * pointers to tell a shared package from one read anew. Successful reads and prefetches must leave
 * the log empty.
 */
#include "PackageFixture.h"

#include "core/loading/ModulePackage.h"
#include "core/loading/PackagePrefetch.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace
{
// The literal is split after \x7f because E is itself a hex digit and would otherwise be taken as
// part of the escape.
const juce::MemoryBlock someCode ("\x7f" "ELF fake image", 14);

class ModulePackageReading : public PackageFixture
{
protected:
    /** A package tree signed with `secretKey` (the test's key when none): the tree of the signed file, which
        writes back to exactly that file. */
    juce::ValueTree SignedTree (const juce::MemoryBlock& code, const juce::MemoryBlock& rez, size_t loaderBytes = 2049,
                                std::optional<int> buildNum = 3, const juce::MemoryBlock* secretKey = nullptr)
    {
        const auto& key = secretKey != nullptr ? *secretKey : keys.secretKey;
        juce::ValueTree tree ("plugindata");
        // With nullopt the property is absent rather than zero; the "build number added" case
        // needs a tree that was signed without it.
        if (buildNum.has_value())
            tree.setProperty ("BuildNum", *buildNum, nullptr);
        tree.setProperty ("code", code, nullptr);
        tree.setProperty ("libraryLoader", ModuleSignature::MakeLoaderBlock (key, loaderBytes), nullptr);
        tree.setProperty ("rez", rez, nullptr);
        // All properties must be set before this call, since a later change no longer matches the
        // signature. Parsing the result gives callers the tree as a reader of the file would see
        // it, ready to be edited and written out again.
        const auto bytes = ModulePackage::SignedBytes (tree, key);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return void and cannot be used
        // in a function that returns a value.
        EXPECT_FALSE (bytes.isEmpty());
        return juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    }
};

// One row of the table below. The file is made by a callback, so it comes into being only when its
// row runs.
struct BrokenPackage
{
    const char* what;
    /** Makes the file (or names a path) and returns the path to read. */
    std::function<juce::String()> make;
    /** The expected log line; "@" stands for the path. */
    juce::String line;
};
} // namespace

TEST_F (ModulePackageReading, EveryBrokenPackageFailsWithItsLine)
{
    const auto rez = Bytes (SmallRezTree());
    // Builds a fresh tree on every call. Copies of a juce::ValueTree share their data, so with one
    // common tree the edits of one case would carry over into the next.
    auto signedTree = [&] { return SignedTree (someCode, rez); };

    const BrokenPackage cases[] = {
        { "empty path", [] { return juce::String(); }, "Unable to load " },
        { "nothing at the path", [&] { return home.getChildFile ("missing").getFullPathName(); }, "Unable to load @" },
        { "a folder", [&] { return home.getFullPathName(); }, "Unable to load @" },
        { "a relative path", [] { return juce::String ("Plugin/plugindatafile"); }, "Unable to load @" },
        { "not a value tree", [&] {
              auto file = home.getChildFile ("text");
              file.replaceWithText ("this is not a package");
              return file.getFullPathName(); }, "Unable to read file @" },
        { "truncated", [&] {
              auto bytes = Bytes (signedTree());
              auto file = home.getChildFile ("truncated");
              // Half of a sound file still begins correctly, so the failure has to come from the
              // missing end.
              file.replaceWithData (bytes.getData(), bytes.getSize() / 2);
              return file.getFullPathName(); }, "Unable to read file @" },
        { "counts claiming more than the file holds", [&] {
              // Type "p", then a property count of 0x7fffffff in JUCE's compressed form.
              const unsigned char bytes[] = { 'p', 0, 4, 0xff, 0xff, 0xff, 0x7f, 'c', 0 };
              // The 4 says how many bytes of count follow, lowest first. The nine bytes end right
              // after the name "c", so not even the first of the claimed properties has a value.
              auto file = home.getChildFile ("lying");
              file.replaceWithData (bytes, sizeof (bytes));
              return file.getFullPathName(); }, "Unable to read file @" },
        { "code as text", [&] {
              // This edit also breaks the signature, yet the expected line is about the code
              // block: the blocks' presence and type are checked before the signature. The two
              // cases below rely on the same order.
              auto tree = signedTree();
              tree.setProperty ("code", "not binary", nullptr);
              return WriteTree ("code-text", tree).getFullPathName(); }, "Error: LoadCodeRezFile: Invalid codeblock." },
        { "no library block", [&] {
              auto tree = signedTree();
              tree.removeProperty ("libraryLoader", nullptr);
              return WriteTree ("no-loader", tree).getFullPathName(); }, "Error: LoadCodeRezFile: Invalid library block." },
        { "no rez block", [&] {
              auto tree = signedTree();
              tree.removeProperty ("rez", nullptr);
              return WriteTree ("no-rez", tree).getFullPathName(); }, "Error: LoadCodeRezFile: Invalid rez block." },
        { "rez bytes that are no value tree", [&] {
              // Signed with the garbage already in place, so the signature fits and only parsing
              // the resources can fail.
              return WriteSigned ("bad-rez", someCode, juce::MemoryBlock ("garbage", 7)).getFullPathName(); },
          "Error: LoadCodeRezFile: Invalid rez block 2." },
        { "unsigned", [&] {
              auto tree = signedTree();
              // The block keeps the usual 2049 bytes, so it passes as a library block and the
              // failure comes from the signature it lacks.
              tree.setProperty ("libraryLoader", juce::MemoryBlock (2049, true), nullptr);
              return WriteTree ("unsigned", tree).getFullPathName(); },
          "Error: LoadCodeRezFile: Invalid package signature: the package is not signed." },
        { "tampered code", [&] {
              auto tree = signedTree();
              auto code = someCode;
              // Flips the lowest bit of the byte at index 5, turning the f of "fake" into g. The
              // length stays the same, and someCode is untouched because code is a copy.
              static_cast<char*> (code.getData())[5] ^= 1;
              tree.setProperty ("code", code, nullptr);
              return WriteTree ("tampered", tree).getFullPathName(); },
          "Error: LoadCodeRezFile: Invalid package signature: the signature does not match the package." },
        { "a resources-only package grown into a code package", [&] {
              auto tree = SignedTree (someCode, rez, 2048);
              // Copied so that the append does not work on the tree's own block. One extra byte
              // takes the loader from 2048 to 2049 bytes, the size from which code is linked, so
              // the signature has to cover the loader's length as well.
              auto loader = *tree.getProperty ("libraryLoader").getBinaryData();
              loader.append ("", 1);
              tree.setProperty ("libraryLoader", loader, nullptr);
              return WriteTree ("grown", tree).getFullPathName(); },
          "Error: LoadCodeRezFile: Invalid package signature: the signature does not match the package." },
        { "build number changed", [&] {
              auto tree = signedTree();
              tree.setProperty ("BuildNum", 2147483647, nullptr);
              return WriteTree ("renumbered", tree).getFullPathName(); },
          "Error: LoadCodeRezFile: Invalid package signature: the signature does not match the package." },
        { "build number added", [&] {
              auto tree = SignedTree (someCode, rez, 2049, std::nullopt);
              tree.setProperty ("BuildNum", 3, nullptr);
              return WriteTree ("numbered", tree).getFullPathName(); },
          "Error: LoadCodeRezFile: Invalid package signature: the signature does not match the package." },
        { "signed by another key", [&] {
              auto other = ModuleSignature::GenerateKeyPair();
              // The package is consistent in itself and differs only in who signed it, which has
              // its own log line apart from a mismatch.
              auto tree = SignedTree (someCode, rez, 2049, 3, &other.secretKey);
              return WriteTree ("other-key", tree).getFullPathName(); },
          "Error: LoadCodeRezFile: Invalid package signature: the package is signed by another key." },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Cleared before make runs, so anything logged while building the file would also show up
        // in the comparison below.
        log.Clear();
        const auto path = c.make();
        ModulePackage package;
        EXPECT_FALSE (package.Read (path, TrustedKey()));
        // Compares the whole log, so a second line fails the test just as a wrong one does.
        EXPECT_EQ (log.Lines(), juce::StringArray (c.line.replace ("@", path)));
        EXPECT_FALSE (package.codeDigest.has_value()); // nothing of a failed package reaches the link
    }
}

TEST_F (ModulePackageReading, NoTrustedKeyTrustsNothing)
{
    // The package is a sound one, so the missing key is the sole reason for the refusal.
    const auto file = WriteSigned ("package", someCode, Bytes (SmallRezTree()));
    ModulePackage package;
    EXPECT_FALSE (package.Read (file.getFullPathName(), {}));
    EXPECT_EQ (log.Lines(), juce::StringArray ("Error: LoadCodeRezFile: Invalid package signature: no valid trusted key is set."));
}

TEST_F (ModulePackageReading, CodeIsLinkedFrom2049LoaderBytesOn)
{
    const auto rez = Bytes (SmallRezTree());
    // The first pair spells out its type so that the others can be plain braces. 2048 and 2049 sit
    // on either side of the limit, and 4096 shows that larger loaders still count as code.
    for (auto [loaderBytes, loadsCode] : { std::pair<size_t, bool> { 2048, false }, { 2049, true }, { 4096, true } })
    {
        SCOPED_TRACE ((int) loaderBytes);
        ModulePackage package;
        ASSERT_TRUE (package.Read (WriteSigned ("package", someCode, rez, loaderBytes).getFullPathName(), TrustedKey()));
        EXPECT_EQ (package.ShouldLoadCode(), loadsCode);
        // A resources-only package reads successfully but carries no digest, so a missing digest
        // alone does not mean that Read failed.
        EXPECT_EQ (package.codeDigest.has_value(), loadsCode);
        EXPECT_EQ (package.libraryLoader.getSize(), loaderBytes);
    }
    EXPECT_TRUE (log.Lines().isEmpty());
}

TEST_F (ModulePackageReading, WrittenPackageReadsBackWhole)
{
    const auto rez = Bytes (SmallRezTree());
    ModulePackage package;
    ASSERT_TRUE (package.Read (WriteSigned ("numbered", someCode, rez, 2049, 41).getFullPathName(), TrustedKey()));
    EXPECT_TRUE (package.hasBuildNum);
    EXPECT_EQ (package.buildNum, 41);
    EXPECT_EQ (package.code, someCode);
    EXPECT_EQ (package.rez, rez);
    EXPECT_TRUE (package.rezTree.isEquivalentTo (SmallRezTree()));
    // The link finds a shared image by this digest: the same bytes give the same one, other code another.
    ASSERT_TRUE (package.codeDigest.has_value());
    ModulePackage again;
    ASSERT_TRUE (again.Read (package.file.getFullPathName(), TrustedKey()));
    EXPECT_EQ (again.codeDigest, package.codeDigest);
    auto otherCode = someCode;
    // Changes one bit of the last byte and keeps the length, so a digest of only the size or the
    // opening bytes would fail here.
    static_cast<char*> (otherCode.getData())[otherCode.getSize() - 1] ^= 1;
    ModulePackage other;
    ASSERT_TRUE (other.Read (WriteSigned ("other", otherCode, rez, 2049, 41).getFullPathName(), TrustedKey()));
    EXPECT_NE (other.codeDigest, package.codeDigest);

    ModulePackage unnumbered;
    // Passing -1 makes the fixture write no build number; it reads back as 0, so only hasBuildNum
    // tells it from a real 0.
    ASSERT_TRUE (unnumbered.Read (WriteSigned ("unnumbered", someCode, rez, 2049, -1).getFullPathName(), TrustedKey()));
    EXPECT_FALSE (unnumbered.hasBuildNum);
    EXPECT_EQ (unnumbered.buildNum, 0);

    // Writing goes through a temporary sibling: the folder holds only the three packages.
    EXPECT_EQ (home.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles), 3);
}

TEST_F (ModulePackageReading, PrefetchHandsOutOnlyTheUnchangedCheckedFile)
{
    const auto rez = Bytes (SmallRezTree());
    const auto file = WriteSigned ("plugindatafile", someCode, rez);
    // Signed into a valid package below, so when it replaces the first file it is refused for
    // being a different version, not for failing a check.
    const juce::MemoryBlock otherCode ("\x7f" "ELF other image", 15);

    struct Case
    {
        const char* what;
        /** Runs between the start and the take; returns the file to take. */
        std::function<juce::File()> between;
        bool handedOut;
    };
    const Case cases[] = {
        { "unchanged", [&] { return file; }, true },
        { "another file asked for", [&] { return home.getChildFile ("other"); }, false },
        { "replaced by a rename", [&] { WriteSigned ("plugindatafile", otherCode, rez); return file; }, false },
        { "deleted", [&] { file.deleteFile(); return file; }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Restores the file before each Start, because the rename and delete cases leave it
        // changed or gone.
        WriteSigned ("plugindatafile", someCode, rez);
        log.Clear();
        PackagePrefetch prefetch;
        prefetch.Start (file, TrustedKey());
        // Has to run after Start and before Take, as the cases are about what happens to the file
        // between the two.
        const auto asked = c.between();
        auto package = prefetch.Take (asked);
        ASSERT_EQ (package != nullptr, c.handedOut);
        if (package != nullptr)
        {
            EXPECT_EQ (package->code, someCode);
            EXPECT_TRUE (package->rezTree.isEquivalentTo (SmallRezTree()));
        }
        // The first package is still held here, yet a second Take gives null: one Start serves one
        // Take.
        EXPECT_EQ (prefetch.Take (asked), nullptr) << "handed out once";
        EXPECT_TRUE (log.Lines().isEmpty());
    }

    // A file that fails its checks is not handed out, and its lines are left to the caller's own read.
    const auto garbage = home.getChildFile ("garbage");
    garbage.replaceWithText ("this is not a package");
    PackagePrefetch prefetch;
    prefetch.Start (garbage, TrustedKey());
    EXPECT_EQ (prefetch.Take (garbage), nullptr);
    PackagePrefetch untrusting;
    untrusting.Start (file, {});
    EXPECT_EQ (untrusting.Take (file), nullptr);
    EXPECT_TRUE (log.Lines().isEmpty());
}

TEST_F (ModulePackageReading, PrefetchSharesAKeptPackageOnlyForTheSameFileVersionAndKey)
{
    const auto rez = Bytes (SmallRezTree());
    const auto file = WriteSigned ("plugindatafile", someCode, rez);
    const juce::MemoryBlock otherCode ("\x7f" "ELF other image", 15);

    // Weak pointers observe the packages without keeping them alive, so expired() shows whether
    // anything else still does.
    std::weak_ptr<ModulePackage> watched, latest;
    {
        // Held by pointer so that it can be destroyed on its own, before the scope ends.
        auto first = std::make_unique<PackagePrefetch>();
        first->Start (file, TrustedKey());
        auto package = first->Take (file);
        ASSERT_NE (package, nullptr);
        // Once the local pointer is dropped below, the test itself no longer owns the package.
        watched = package;
        package.reset();
        // Must hold before the comparison below, where two null pointers would also count as
        // equal.
        ASSERT_FALSE (watched.expired()) << "kept while the prefetch that took it lives";

        // Another instance's start takes the very package, unread.
        PackagePrefetch second;
        second.Start (file, TrustedKey());
        EXPECT_EQ (second.Take (file), watched.lock());

        // Another key decides anew: with none, nothing is trusted.
        PackagePrefetch untrusting;
        // The file is unchanged and its package is still kept, so only the key can cause the
        // refusal.
        untrusting.Start (file, {});
        EXPECT_EQ (untrusting.Take (file), nullptr);

        // A replaced file is read again.
        WriteSigned ("plugindatafile", otherCode, rez);
        PackagePrefetch third;
        third.Start (file, TrustedKey());
        const auto replaced = third.Take (file);
        ASSERT_NE (replaced, nullptr);
        EXPECT_NE (replaced, watched.lock());
        EXPECT_EQ (replaced->code, otherCode);
        EXPECT_TRUE (log.Lines().isEmpty());
        // The second prefetch took the old package too, so its expiry is checked only after the
        // closing brace has destroyed that one as well.
        first.reset();
        latest = replaced;
    }
    EXPECT_TRUE (watched.expired()) << "a package read from a replaced version is not kept";

    // The last package stays for the process: a start after every instance has gone takes it, unread.
    ASSERT_FALSE (latest.expired());
    PackagePrefetch afterAll;
    afterAll.Start (file, TrustedKey());
    EXPECT_EQ (afterAll.Take (file), latest.lock());
}
