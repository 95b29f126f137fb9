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

void AddBlock (crypto_generichash_state& state, ByteRange block)
{
    AddSize (state, block.getSize());
    crypto_generichash_update (&state, static_cast<const unsigned char*> (block.getData()), block.getSize());
}

/** What is signed: a digest of the domain text, the loader block's size, both blocks with their sizes, and the
    build number with a mark of whether the package has one. */
void Digest (ByteRange code, ByteRange rez, std::optional<int> buildNum,
             size_t loaderBytes, unsigned char (&digest)[DIGEST_BYTES])
{
    crypto_generichash_state state;
    crypto_generichash_init (&state, nullptr, 0, DIGEST_BYTES);
    crypto_generichash_update (&state, reinterpret_cast<const unsigned char*> (DOMAIN), sizeof (DOMAIN));
    AddSize (state, loaderBytes);
    AddBlock (state, code);
    AddBlock (state, rez);
    AddSize (state, buildNum.has_value() ? 1 : 0);
    AddSize (state, (juce::uint64) (juce::uint32) buildNum.value_or (0));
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

juce::MemoryBlock ModuleSignature::MakeLoaderBlock (ByteRange code, ByteRange rez,
                                                    std::optional<int> buildNum, const juce::MemoryBlock& secretKey,
                                                    size_t totalBytes)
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

    unsigned char digest[DIGEST_BYTES];
    Digest (code, rez, buildNum, totalBytes, digest);
    crypto_sign_detached (bytes + sizeof (MARKER) + KEY_ID_BYTES, nullptr, digest, sizeof (digest),
                          static_cast<const unsigned char*> (secretKey.getData()));
    return block;
}

bool ModuleSignature::Verify (ByteRange loaderBlock, ByteRange code, ByteRange rez, std::optional<int> buildNum,
                              const juce::String& trustedKeyHex, juce::String& reason,
                              std::array<unsigned char, 32>* signedDigest)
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
    if (size < HEADER_BYTES || std::memcmp (bytes, MARKER, sizeof (MARKER)) != 0)
    {
        reason = "the package is not signed";
        return false;
    }

    // The padding is not signed; requiring zeros keeps one signed package from having many valid forms.
    for (size_t i = HEADER_BYTES; i < size; ++i)
    {
        if (bytes[i] != 0)
        {
            reason = "the signature block has been altered";
            return false;
        }
    }

    unsigned char id[KEY_ID_BYTES];
    KeyId (static_cast<const unsigned char*> (trustedKey.getData()), id);
    if (std::memcmp (bytes + sizeof (MARKER), id, sizeof (id)) != 0)
    {
        reason = "the package is signed by another key";
        return false;
    }

    unsigned char digest[DIGEST_BYTES];
    Digest (code, rez, buildNum, size, digest);
    if (crypto_sign_verify_detached (bytes + sizeof (MARKER) + KEY_ID_BYTES, digest, sizeof (digest),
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
