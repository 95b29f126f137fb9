#include "core/loading/ModuleSignature.h"

#include <sodium.h>

#include <cstring>

namespace
{
constexpr char MARKER[8] = { 'P', 'L', 'K', 'S', 'I', 'G', '0', '1' };
constexpr char DOMAIN[] = "Plinkett 72Q module package";
constexpr size_t DIGEST_BYTES = crypto_generichash_BYTES_MAX;

bool EnsureSodium()
{
    // Safe to call from several threads and repeatedly; a negative result means the library cannot work.
    return sodium_init() >= 0;
}

void AddSize (crypto_generichash_state& state, juce::uint64 size)
{
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = (unsigned char) (size >> (8 * i));
    crypto_generichash_update (&state, bytes, sizeof (bytes));
}

constexpr size_t SIGNATURE_OFFSET = sizeof (MARKER) + ModuleSignature::KEY_ID_BYTES;

/** Where the signature of `loaderBlock` lies in `packageBytes`; false when the block is not inside the bytes or too
    small to hold a signature block's header. */
bool SignatureOffset (ByteRange packageBytes, ByteRange loaderBlock, size_t& offset)
{
    const auto* file = static_cast<const unsigned char*> (packageBytes.getData());
    const auto* block = static_cast<const unsigned char*> (loaderBlock.getData());
    if (file == nullptr || block == nullptr || block < file || loaderBlock.getSize() < ModuleSignature::HEADER_BYTES)
        return false;
    const auto blockOffset = (size_t) (block - file);
    if (blockOffset > packageBytes.getSize() || packageBytes.getSize() - blockOffset < loaderBlock.getSize())
        return false;
    offset = blockOffset + SIGNATURE_OFFSET;
    return true;
}

/** What is signed: a digest of the domain text, the file's size, the signature's place and every byte of the file
    outside the signature. */
void Digest (ByteRange packageBytes, size_t signatureOffset, unsigned char (&digest)[DIGEST_BYTES])
{
    const auto* bytes = static_cast<const unsigned char*> (packageBytes.getData());
    const auto afterSignature = signatureOffset + ModuleSignature::SIGNATURE_BYTES;
    crypto_generichash_state state;
    crypto_generichash_init (&state, nullptr, 0, DIGEST_BYTES);
    crypto_generichash_update (&state, reinterpret_cast<const unsigned char*> (DOMAIN), sizeof (DOMAIN));
    AddSize (state, packageBytes.getSize());
    AddSize (state, signatureOffset);
    crypto_generichash_update (&state, bytes, signatureOffset);
    crypto_generichash_update (&state, bytes + afterSignature, packageBytes.getSize() - afterSignature);
    crypto_generichash_final (&state, digest, DIGEST_BYTES);
}

void KeyId (const unsigned char* publicKey, unsigned char (&id)[ModuleSignature::KEY_ID_BYTES])
{
    crypto_generichash (id, sizeof (id), publicKey, ModuleSignature::PUBLIC_KEY_BYTES, nullptr, 0);
}
} // namespace

ModuleSignature::KeyPair ModuleSignature::GenerateKeyPair()
{
    KeyPair pair;
    if (! EnsureSodium())
        return pair;
    pair.publicKey.setSize (PUBLIC_KEY_BYTES);
    pair.secretKey.setSize (SECRET_KEY_BYTES);
    crypto_sign_keypair (static_cast<unsigned char*> (pair.publicKey.getData()),
                         static_cast<unsigned char*> (pair.secretKey.getData()));
    return pair;
}

juce::MemoryBlock ModuleSignature::PublicKeyOf (const juce::MemoryBlock& secretKey)
{
    if (secretKey.getSize() != SECRET_KEY_BYTES || ! EnsureSodium())
        return {};
    juce::MemoryBlock publicKey (PUBLIC_KEY_BYTES);
    crypto_sign_ed25519_sk_to_pk (static_cast<unsigned char*> (publicKey.getData()),
                                  static_cast<const unsigned char*> (secretKey.getData()));
    return publicKey;
}

juce::String ModuleSignature::ToHex (const juce::MemoryBlock& bytes)
{
    return juce::String::toHexString (bytes.getData(), (int) bytes.getSize(), 0);
}

juce::MemoryBlock ModuleSignature::FromHex (const juce::String& text, size_t expectedBytes)
{
    const auto trimmed = text.trim();
    if ((size_t) trimmed.length() != expectedBytes * 2 || ! trimmed.containsOnly ("0123456789abcdefABCDEF"))
        return {};
    juce::MemoryBlock bytes;
    bytes.loadFromHexString (trimmed);
    return bytes.getSize() == expectedBytes ? bytes : juce::MemoryBlock();
}

juce::MemoryBlock ModuleSignature::MakeLoaderBlock (const juce::MemoryBlock& secretKey, size_t totalBytes)
{
    if (secretKey.getSize() != SECRET_KEY_BYTES || totalBytes < HEADER_BYTES || ! EnsureSodium())
        return {};

    juce::MemoryBlock block (totalBytes, true);
    auto* bytes = static_cast<unsigned char*> (block.getData());
    std::memcpy (bytes, MARKER, sizeof (MARKER));

    const auto publicKey = PublicKeyOf (secretKey);
    unsigned char id[KEY_ID_BYTES];
    KeyId (static_cast<const unsigned char*> (publicKey.getData()), id);
    std::memcpy (bytes + sizeof (MARKER), id, sizeof (id));
    return block;
}

bool ModuleSignature::SignInPlace (juce::MemoryBlock& packageBytes, ByteRange loaderBlock,
                                   const juce::MemoryBlock& secretKey)
{
    size_t offset = 0;
    const ByteRange file (packageBytes.getData(), packageBytes.getSize());
    if (secretKey.getSize() != SECRET_KEY_BYTES || ! EnsureSodium() || ! SignatureOffset (file, loaderBlock, offset)
        || std::memcmp (loaderBlock.getData(), MARKER, sizeof (MARKER)) != 0)
        return false;

    unsigned char digest[DIGEST_BYTES];
    Digest (file, offset, digest);
    crypto_sign_detached (static_cast<unsigned char*> (packageBytes.getData()) + offset, nullptr, digest,
                          sizeof (digest), static_cast<const unsigned char*> (secretKey.getData()));
    return true;
}

bool ModuleSignature::Verify (ByteRange packageBytes, ByteRange loaderBlock, const juce::String& trustedKeyHex,
                              juce::String& reason, std::array<unsigned char, 32>* signedDigest)
{
    const auto trustedKey = FromHex (trustedKeyHex, PUBLIC_KEY_BYTES);
    if (trustedKey.isEmpty())
    {
        reason = "no valid trusted key is set";
        return false;
    }
    if (! EnsureSodium())
    {
        reason = "the signature library cannot start";
        return false;
    }

    const auto* bytes = static_cast<const unsigned char*> (loaderBlock.getData());
    const auto size = loaderBlock.getSize();
    size_t offset = 0;
    if (size < HEADER_BYTES || std::memcmp (bytes, MARKER, sizeof (MARKER)) != 0
        || ! SignatureOffset (packageBytes, loaderBlock, offset))
    {
        reason = "the package is not signed";
        return false;
    }

    unsigned char id[KEY_ID_BYTES];
    KeyId (static_cast<const unsigned char*> (trustedKey.getData()), id);
    if (std::memcmp (bytes + sizeof (MARKER), id, sizeof (id)) != 0)
    {
        reason = "the package is signed by another key";
        return false;
    }

    unsigned char digest[DIGEST_BYTES];
    Digest (packageBytes, offset, digest);
    if (crypto_sign_verify_detached (static_cast<const unsigned char*> (packageBytes.getData()) + offset, digest, sizeof (digest),
                                     static_cast<const unsigned char*> (trustedKey.getData()))
        != 0)
    {
        reason = "the signature does not match the package";
        return false;
    }
    if (signedDigest != nullptr)
        std::memcpy (signedDigest->data(), digest, signedDigest->size());
    return true;
}
