#include "displays/SoundManager.h"

#include "core/ByteReader.h"
#include "store/Catalog.h"

namespace
{
constexpr int MAX_THUMBNAIL_CHANNELS = 64;
constexpr juce::int64 MAX_CACHE_FILE_BYTES = 512 * 1024 * 1024;
constexpr size_t THUMBNAIL_HEADER_BYTES = 4 + 4 + 8 + 8 + 4 + 4 + 4 + 16;
constexpr size_t BYTES_PER_THUMBNAIL_SAMPLE = 2;

/** A thumbnail blob ("jatm" header, then samples × channels min/max pairs) whose counts fit its length. */
bool IsWellFormedThumbnail (const juce::uint8* blob, size_t length)
{
    if (length < THUMBNAIL_HEADER_BYTES || memcmp (blob, "jatm", 4) != 0)
        return false;

    juce::int32 numSamples, numChannels;
    memcpy (&numSamples, blob + 4 + 4 + 8 + 8, 4);
    memcpy (&numChannels, blob + 4 + 4 + 8 + 8 + 4, 4);
    if (numSamples < 0 || numChannels < 0 || numChannels > MAX_THUMBNAIL_CHANNELS)
        return false;

    return (juce::uint64) numSamples * (juce::uint64) numChannels * BYTES_PER_THUMBNAIL_SAMPLE
           <= length - THUMBNAIL_HEADER_BYTES;
}
} // namespace

namespace
{
/** Counts a manager in to the shared cache; true when that made it. */
bool CountInToSharedCache()
{
    const bool made = SharedThumbnailCache::getWithoutCreating() == nullptr;
    SharedThumbnailCache::AddInstance();
    return made;
}
} // namespace

KXSoundManager::KXSoundManager()
    : mMadeThumbnailCache (CountInToSharedCache()),
      mThumbnailCache (SharedThumbnailCache::get()->cache)
{
    mFormats.registerBasicFormats();
}

KXSoundManager::~KXSoundManager()
{
    removeAllInputs();
    SaveThumbnailCache();
    SharedThumbnailCache::ReleaseInstance();
}

juce::File KXSoundManager::GetThumbnailCacheFileLocation()
{
    return juce::File (Catalog::GetProductCacheFolder ({})).getChildFile ("KXSoundsThumb.db");
}

bool KXSoundManager::IsWellFormedThumbnailCache (const juce::MemoryBlock& bytes)
{
    ByteReader in (bytes.getData(), bytes.getSize());
    char magic[4];
    if (! in.Bytes (magic, sizeof (magic)) || memcmp (magic, "ThmC", sizeof (magic)) != 0)
        return false;

    juce::int32 count;
    if (! in.Read (count) || count < 0)
        return false;

    for (juce::int32 i = 0; i < count; ++i)
    {
        juce::int64 hash, length;
        if (! in.Read (hash) || ! in.Read (length) || length < 0 || (juce::uint64) length > in.Remaining())
            return false;
        if (length > 0 && ! IsWellFormedThumbnail (in.Here(), (size_t) length))
            return false;
        in.Skip ((size_t) length);
    }
    return true;
}

void KXSoundManager::LoadThumbnailCache()
{
    if (! mMadeThumbnailCache)
        return;

    const auto file = GetThumbnailCacheFileLocation();
    if (! file.existsAsFile())
        return;

    juce::MemoryBlock bytes;
    if (file.getSize() > MAX_CACHE_FILE_BYTES || ! file.loadFileAsData (bytes) || ! IsWellFormedThumbnailCache (bytes))
    {
        juce::Logger::writeToLog ("KXSoundManager: ignoring malformed thumbnail cache " + file.getFullPathName());
        return;
    }

    juce::MemoryInputStream in (bytes, false);
    mThumbnailCache.readFromStream (in);
}

bool KXSoundManager::SaveThumbnailCache()
{
    const auto file = GetThumbnailCacheFileLocation();
    if (! file.getParentDirectory().createDirectory())
    {
        juce::Logger::writeToLog ("KXSoundManager: unable to create " + file.getParentDirectory().getFullPathName());
        return false;
    }

    juce::MemoryOutputStream out;
    mThumbnailCache.writeToStream (out);

    juce::TemporaryFile temp (file);
    if (! temp.getFile().replaceWithData (out.getData(), out.getDataSize()) || ! temp.overwriteTargetFileWithTemporary())
    {
        juce::Logger::writeToLog ("KXSoundManager: unable to write " + file.getFullPathName());
        return false;
    }
    return true;
}
