#pragma once

#include "core/base/ByteRange.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

/** The signature that makes a module package trustworthy. The package's "libraryLoader" block is a signature block:
    a marker, the signing key's id, and a detached Ed25519 signature over the package's "code" and "rez" blocks, its
    build number (or its absence) and the block's own size, padded with zero bytes: every byte the shell acts on. The shell checks it against its trusted public key before it uses
    anything of the package. Keys travel as hexadecimal text. Any thread. */
class ModuleSignature
{
public:
    static constexpr size_t PUBLIC_KEY_BYTES = 32;
    static constexpr size_t SECRET_KEY_BYTES = 64;
    static constexpr size_t KEY_ID_BYTES = 16;
    static constexpr size_t SIGNATURE_BYTES = 64;
    /** Marker, key id and signature; the zero padding follows. */
    static constexpr size_t HEADER_BYTES = 8 + KEY_ID_BYTES + SIGNATURE_BYTES;

    struct KeyPair
    {
        juce::MemoryBlock publicKey, secretKey;
    };

    /** A fresh key pair. */
    static KeyPair GenerateKeyPair();

    /** The public half of a secret key (libsodium's secret key carries it). Empty for a malformed key. */
    static juce::MemoryBlock PublicKeyOf (const juce::MemoryBlock& secretKey);

    /** Hexadecimal text of key bytes, and back; `FromHex` gives an empty block unless the text is exactly
        `expectedBytes` bytes of hexadecimal digits (surrounding white space allowed). */
    static juce::String ToHex (const juce::MemoryBlock& bytes);
    static juce::MemoryBlock FromHex (const juce::String& text, size_t expectedBytes);

    /** Signs `code`, `rez` and `buildNum` (none: the package has no "BuildNum") with `secretKey` into a signature
        block of `totalBytes` bytes (at least HEADER_BYTES). Returns an empty block for a malformed key. */
    static juce::MemoryBlock MakeLoaderBlock (ByteRange code, ByteRange rez,
                                              std::optional<int> buildNum, const juce::MemoryBlock& secretKey,
                                              size_t totalBytes);

    /** Checks a signature block against the trusted public key (hexadecimal text). Returns false and a reason
        for a missing or malformed trusted key, a block that is no signature block, another signer, or a signature
        that does not match the blocks. On success `signedDigest`, when given, receives the first bytes of the
        digest the signature covers: a name for exactly these blocks. */
    static bool Verify (ByteRange loaderBlock, ByteRange code, ByteRange rez, std::optional<int> buildNum,
                        const juce::String& trustedKeyHex, juce::String& reason,
                        std::array<unsigned char, 32>* signedDigest = nullptr);
};
