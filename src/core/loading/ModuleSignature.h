#pragma once

#include "core/base/ByteRange.h"

#include <juce_core/juce_core.h>

#include <array>

/** The signature that makes a module package trustworthy. The package's "libraryLoader" block is a signature block:
    a marker, the signing key's id and a detached Ed25519 signature, padded with zero bytes. The signature covers
    every byte of the package file but its own 64: the blocks, the build number with its kind, every property,
    child and trailing byte, and where the signature lies. So one signed package has exactly one valid form, and a
    change anywhere, even to bytes the shell would not read, refuses it. The shell checks it against its trusted
    public key before it uses anything of the package. Keys travel as hexadecimal text. Any thread. */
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

    /** An unsigned signature block of `totalBytes` bytes (at least HEADER_BYTES): the marker and the id of
        `secretKey`'s public key, the signature's place left zero. The package is signed once it holds the block in
        place (`SignInPlace`). Returns an empty block for a malformed key or a size below HEADER_BYTES. */
    static juce::MemoryBlock MakeLoaderBlock (const juce::MemoryBlock& secretKey, size_t totalBytes);

    /** Signs the package file `packageBytes`, whose signature block (made by MakeLoaderBlock) is `loaderBlock`, a
        range inside `packageBytes`: the signature goes into its place in the block. False for a malformed key or a
        block that is no signature block inside the bytes. */
    static bool SignInPlace (juce::MemoryBlock& packageBytes, ByteRange loaderBlock, const juce::MemoryBlock& secretKey);

    /** Checks the package file `packageBytes` against the trusted public key (hexadecimal text); `loaderBlock` is
        its signature block, a range inside `packageBytes`. Returns false and a reason for a missing or malformed
        trusted key, a block that is no signature block, another signer, or a signature that does not match every
        other byte of the file. On success `signedDigest`, when given, receives the first bytes of the digest the
        signature covers: a name for exactly this package. */
    static bool Verify (ByteRange packageBytes, ByteRange loaderBlock, const juce::String& trustedKeyHex,
                        juce::String& reason, std::array<unsigned char, 32>* signedDigest = nullptr);
};
