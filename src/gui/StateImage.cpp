/*
 * Holds an element's artwork by state and quality set, and paints the piece that suits its size on
 * screen. Loading looks at the bytes: SVG goes through the shared drawable cache into the full
 * set, while other data is decoded through a cache keyed by content and kept as a raster. An entry
 * can hold outside claims (a drawable use, texture registrations, a resource reference) that
 * ClearState gives back, so a load clears its entry before filling it. Paint picks set and entry,
 * draws, and may leave a pre-scaled copy that later paints reuse until the screen size changes.
 */
#include "gui/StateImage.h"

#include "core/base/BoundedFile.h"
#include "core/base/CheckedImage.h"
#include "core/base/UtilityFunctions.h"
#include "core/KXCore.h"
#include "gui/DeferredImage.h"
#include "gui/KXComponent.h"
#include "gui/KXContainer.h"
#include "gui/KXOpenGL.h"
#include "gui/ResourceManager.h"
#include "gui/SkinObject.h"
#include "gui/SVNCache.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstring>

namespace
{
/** The built-in jack platter: a hex nut with knurled rim around a socket, on a 301 by 301 view box. */
constexpr char JACK_PLATTER_SVG[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="301" height="301" viewBox="0 0 301 301">
<defs><radialGradient id="m" cx="0.4" cy="0.35" r="0.7"><stop offset="0" stop-color="#e8e8ea"/><stop offset=".6" stop-color="#a4a6ab"/><stop offset="1" stop-color="#5d6066"/></radialGradient>
<radialGradient id="h" cx="0.5" cy="0.5" r="0.5"><stop offset="0" stop-color="#050505"/><stop offset="0.8" stop-color="#1c1c1e"/><stop offset="1" stop-color="#3a3a3d"/></radialGradient></defs>
<circle cx="150.5" cy="150.5" r="148" fill="#2b2c30"/>
<polygon points="252.7,209.5 150.5,268.5 48.3,209.5 48.3,91.5 150.5,32.5 252.7,91.5" fill="url(#m)" stroke="#3e4046" stroke-width="3"/>
<path d="M282.5 150.5L294.5 150.5M281.8 164.3L293.7 165.6M279.6 177.9L291.4 180.4M276.0 191.3L287.5 195.0M271.1 204.2L282.1 209.1M264.8 216.5L275.2 222.5M257.3 228.1L267.0 235.1M248.6 238.8L257.5 246.9M238.8 248.6L246.9 257.5M228.1 257.3L235.1 267.0M216.5 264.8L222.5 275.2M204.2 271.1L209.1 282.1M191.3 276.0L195.0 287.5M177.9 279.6L180.4 291.4M164.3 281.8L165.6 293.7M150.5 282.5L150.5 294.5M136.7 281.8L135.4 293.7M123.1 279.6L120.6 291.4M109.7 276.0L106.0 287.5M96.8 271.1L91.9 282.1M84.5 264.8L78.5 275.2M72.9 257.3L65.9 267.0M62.2 248.6L54.1 257.5M52.4 238.8L43.5 246.9M43.7 228.1L34.0 235.1M36.2 216.5L25.8 222.5M29.9 204.2L18.9 209.1M25.0 191.3L13.5 195.0M21.4 177.9L9.6 180.4M19.2 164.3L7.3 165.6M18.5 150.5L6.5 150.5M19.2 136.7L7.3 135.4M21.4 123.1L9.6 120.6M25.0 109.7L13.5 106.0M29.9 96.8L18.9 91.9M36.2 84.5L25.8 78.5M43.7 72.9L34.0 65.9M52.4 62.2L43.5 54.1M62.2 52.4L54.1 43.5M72.9 43.7L65.9 34.0M84.5 36.2L78.5 25.8M96.8 29.9L91.9 18.9M109.7 25.0L106.0 13.5M123.1 21.4L120.6 9.6M136.7 19.2L135.4 7.3M150.5 18.5L150.5 6.5M164.3 19.2L165.6 7.3M177.9 21.4L180.4 9.6M191.3 25.0L195.0 13.5M204.2 29.9L209.1 18.9M216.5 36.2L222.5 25.8M228.1 43.7L235.1 34.0M238.8 52.4L246.9 43.5M248.6 62.2L257.5 54.1M257.3 72.9L267.0 65.9M264.8 84.5L275.2 78.5M271.1 96.8L282.1 91.9M276.0 109.7L287.5 106.0M279.6 123.1L291.4 120.6M281.8 136.7L293.7 135.4" stroke="#6b6e75" stroke-width="3"/>
<circle cx="150.5" cy="150.5" r="84" fill="#8d9096" stroke="#4a4c52" stroke-width="4"/>
<circle cx="150.5" cy="150.5" r="62" fill="url(#h)"/>
<circle cx="150.5" cy="150.5" r="62" fill="none" stroke="#0a0a0b" stroke-width="5"/>
<ellipse cx="128" cy="112" rx="46" ry="20" fill="#fff" opacity=".18" transform="rotate(-30 128 112)"/>
<g fill="#55585e"><circle cx="249.6" cy="163.6" r="2.5"/><circle cx="242.9" cy="188.8" r="2.5"/><circle cx="229.8" cy="211.4" r="2.5"/><circle cx="211.4" cy="229.8" r="2.5"/><circle cx="188.8" cy="242.9" r="2.5"/><circle cx="163.6" cy="249.6" r="2.5"/><circle cx="137.4" cy="249.6" r="2.5"/><circle cx="112.2" cy="242.9" r="2.5"/><circle cx="89.6" cy="229.8" r="2.5"/><circle cx="71.2" cy="211.4" r="2.5"/><circle cx="58.1" cy="188.8" r="2.5"/><circle cx="51.4" cy="163.6" r="2.5"/><circle cx="51.4" cy="137.4" r="2.5"/><circle cx="58.1" cy="112.2" r="2.5"/><circle cx="71.2" cy="89.6" r="2.5"/><circle cx="89.6" cy="71.2" r="2.5"/><circle cx="112.2" cy="58.1" r="2.5"/><circle cx="137.4" cy="51.4" r="2.5"/><circle cx="163.6" cy="51.4" r="2.5"/><circle cx="188.8" cy="58.1" r="2.5"/><circle cx="211.4" cy="71.2" r="2.5"/><circle cx="229.8" cy="89.6" r="2.5"/><circle cx="242.9" cy="112.2" r="2.5"/><circle cx="249.6" cy="137.4" r="2.5"/></g>
<circle cx="150.5" cy="150.5" r="74" fill="none" stroke="#6f7278" stroke-width="1.5"/>
</svg>
)svg";
// sizeof counts the terminating zero, so the text is one byte shorter, the same count the
// constructor passes on. An edit that changes the drawing's length stops the build until this
// number is changed too.
static_assert (sizeof (JACK_PLATTER_SVG) - 1 == 3416, "the jack platter drawing is 3416 bytes");

const char* const LOW_QUALITY_SUFFIX = "-low-quality";
const char* const JACK_PLATTER_NAME = "jackplatter";

// Only a positive value counts as an override; 0.0 means the display's own scale is used.
double displayScaleOverride = 0.0;

// The override wins, then the primary display. With no display at all the result is 1.0, so that
// Paint and MakeScaledCopy can still multiply by it.
double MainDisplayScale()
{
    if (displayScaleOverride > 0.0)
        return displayScaleOverride;
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->scale;
    return 1.0;
}

/** A 64-bit key of the bytes' content for the image cache. */
juce::int64 ContentKey (const void* bytes, size_t numBytes)
{
    // The key is the first 8 of the digest's 16 bytes, so identical bytes meet in the cache
    // whatever record or file they came from.
    const juce::MD5 digest (bytes, numBytes);
    juce::int64 key = 0;
    std::memcpy (&key, digest.getChecksumDataArray(), sizeof (key));
    return key;
}

/** Mean absolute scale of a transform's diagonal terms; 1.0 for the identity. */
double TransformZoom (const juce::AffineTransform& t)
{
    // Reads only the two diagonal terms, so it is a zoom only for transforms without rotation or
    // shear. A scale of 2.0 by 1.0 gives 1.5.
    return (std::abs ((double) t.mat00) + std::abs ((double) t.mat11)) / 2.0;
}

bool HasAllowedImageExtension (const juce::String& path)
{
    // The path may be relative or start with '~', which the checking File constructor does not
    // accept, and only its extension matters here. Lower-casing lets "KNOB.PNG" pass; ".jpeg" is
    // not on the list.
    const auto extension = juce::File::createFileWithoutCheckingPath (path).getFileExtension().toLowerCase();
    return extension == ".svg" || extension == ".png" || extension == ".jpg" || extension == ".gif"
           || extension == ".bmp";
}

juce::File FileFromSkinPath (const juce::String& path)
{
    if (path.startsWithChar ('/'))
        return juce::File (path);
    // "~/art/a.png" becomes "art/a.png" under the home directory. The leading slash has to go,
    // because getChildFile takes an absolute path as it is and would ignore the home directory.
    if (path.startsWithChar ('~'))
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (path.substring (1).trimCharactersAtStart ("/"));
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}
} // namespace

//==============================================================================
StateImage::StateImage() = default;

// The cast gives null for a null owner or a widget that is no KXComponent. Such an image still
// paints, but registers no textures and makes no scaled copies.
StateImage::StateImage (juce::Component* ownerWidget, const juce::String& name)
    : owner (ownerWidget), ownerComponent (dynamic_cast<KXComponent*> (ownerWidget))
{
    if (name == JACK_PLATTER_NAME)
        LoadArtToStateFromMemory (JACK_PLATTER_SVG, sizeof (JACK_PLATTER_SVG) - 1, IMAGE_STATE_NORMAL);
}

// Owner and ownerComponent are still null while Copy runs, so the copied rasters are not
// registered with any texture manager.
StateImage::StateImage (const StateImage& other)
{
    Copy (other);
}

StateImage& StateImage::operator= (const StateImage& other)
{
    // Copy clears this image's entries before it reads the other's, so assigning an image to
    // itself would wipe the art without this test.
    if (this != &other)
        Copy (other);
    return *this;
}

// Destroying the entries alone would not give back drawable uses, registrations and record
// references. Unregistering reads ownerComponent, a bare pointer, so the owner must still be alive
// here if rasters are held.
StateImage::~StateImage()
{
    for (auto& entry : entries)
        ClearState (entry);
}

void StateImage::SetDisplayScaleForTesting (double scale)
{
    displayScaleOverride = scale;
}

//==============================================================================
void StateImage::RegisterImage (const juce::Image* image) const
{
    // The registration goes by the address of the juce::Image object, not by its pixels. Whoever
    // registers must unregister that same pointer before the object is destroyed.
    if (ownerComponent != nullptr)
        CORVGL_CREATE_IMG (ownerComponent->core, image);
}

void StateImage::UnregisterImage (const juce::Image* image) const
{
    if (ownerComponent != nullptr)
        CORVGL_REMOVE_IMG (ownerComponent->core, image);
}

void StateImage::ClearState (ImageDrawing& entry)
{
    // The cache is asked for without creating it; if there is none, the release is skipped rather
    // than a new cache being made during clearing.
    if (entry.cachedDrawable != nullptr)
        if (auto* cache = SVNCache::getWithoutCreating())
            cache->ReleaseUse (entry.cachedDrawable);

    // Unregister first, while the pointer is valid, then drop the image, then purge the cache. The
    // purge only frees images with no handle outside the cache, so running it before the reset
    // would leave this one's pixels behind.
    if (entry.ownsImage && entry.raster && entry.image != nullptr)
    {
        UnregisterImage (entry.image.get());
        entry.image.reset();
        juce::ImageCache::releaseUnusedImages();
    }

    if (entry.scaledCopy != nullptr)
    {
        UnregisterImage (entry.scaledCopy.get());
        entry.scaledCopy.reset();
    }

    // Gives back the one reference this entry holds. Entries with a null identifier, such as the
    // built-in platter, have no record behind them.
    if (! entry.identifier.isNull())
        ResourceManager::UnloadResource (entry.identifier);

    entry.loaded = false;
    entry.raster = false;
    entry.image.reset();
    entry.ownsImage = false;
    entry.drawable = nullptr;
    entry.cachedDrawable = nullptr;
    entry.opacity = 1.0f;
    entry.identifier = juce::Uuid::null();
}

void StateImage::ClearAll()
{
    for (auto& entry : entries)
        ClearState (entry);
    // ClearState does not touch these flags. The old bounds can stay, since Paint returns before
    // reading them while both flags are false.
    hasLow = false;
    hasFull = false;
}

void StateImage::Copy (const StateImage& other)
{
    // Scaled copies go too and are not taken from the other image, because they are sized for one
    // owner; a later paint makes new ones if caching is on.
    for (auto& entry : entries)
        ClearState (entry);

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& source = other.entries[i];
        auto& entry = entries[i];
        entry.loaded = source.loaded;
        entry.raster = source.raster;
        if (source.image != nullptr)
        {
            // Copying a juce::Image makes another handle to the same pixels, so this is cheap. The
            // handle has its own address and needs its own registration with this image's owner.
            entry.image = std::make_unique<juce::Image> (*source.image);
            RegisterImage (entry.image.get());
        }
        entry.ownsImage = source.ownsImage;
        if (source.cachedDrawable != nullptr)
            if (auto* cache = SVNCache::getWithoutCreating())
                entry.cachedDrawable = cache->IncrementUse (source.cachedDrawable);
        // When the source's drawable is counted by the cache, use the pointer counted for this
        // entry, which is null if the cache is gone. Otherwise the plain pointer is shared.
        entry.drawable = source.cachedDrawable != nullptr ? entry.cachedDrawable : source.drawable;
        entry.opacity = source.opacity;
        entry.identifier = source.identifier;
        // Called for its side effect: it takes the reference that ClearState will later give back
        // through the same identifier.
        if (! entry.identifier.isNull())
            ResourceManager::FindResource (entry.identifier, true);
    }

    hasLow = other.hasLow;
    hasFull = other.hasFull;
    fitToArea = other.fitToArea;
    fullBounds = other.fullBounds;
    lowBounds = other.lowBounds;
}

//==============================================================================
bool StateImage::LoadImageFromCache (const void* bytes, size_t numBytes, ImageDrawing& entry)
{
    if (bytes == nullptr || numBytes == 0)
        return false;

    // The key depends on content alone, so the same picture used by several elements or states is
    // decoded once while it stays in the cache.
    const auto key = ContentKey (bytes, numBytes);
    auto decoded = juce::ImageCache::getFromHashCode (key);
    if (! decoded.isValid())
    {
        // The PNG route is tried first and the general decoder only when it yields no valid image.
        // Failures are not cached, so the next load of the same bytes tries again.
        decoded = DeferredImage::FromPng (bytes, numBytes);
        if (! decoded.isValid())
            decoded = DecodeCheckedImage (bytes, numBytes, "artwork");
        if (! decoded.isValid())
            return false;
        juce::ImageCache::addImageToCache (decoded, key);
    }

    // A handle to the cached pixels, not a second copy of them; it also keeps them from being
    // purged as unused.
    entry.image = std::make_unique<juce::Image> (decoded);
    entry.loaded = true;
    entry.raster = true;
    entry.ownsImage = true;
    RegisterImage (entry.image.get());
    return true;
}

bool StateImage::LoadImageToState (const void* bytes, size_t numBytes, ImageState state, bool full,
                                   const juce::Uuid& id)
{
    auto& entry = entries[EntryIndex (state, full)];
    // Clearing comes before decoding, so a failed load leaves the entry empty. The id is stored
    // only on success; on false the reference behind it is still the caller's to give back.
    ClearState (entry);
    if (! LoadImageFromCache (bytes, numBytes, entry))
        return false;

    (full ? hasFull : hasLow) = true;
    entry.opacity = 1.0f;
    entry.identifier = id;
    (full ? fullBounds : lowBounds) = { 0, 0, entry.image->getWidth(), entry.image->getHeight() };
    return true;
}

// Takes a handle to the caller's pixels and bypasses the content cache. The set's bounds become
// this image's size, as in the other loaders.
void StateImage::SetImageToState (const juce::Image& image, ImageState state, bool full, const juce::Uuid& id)
{
    auto& entry = entries[EntryIndex (state, full)];
    ClearState (entry);
    entry.image = std::make_unique<juce::Image> (image);
    entry.loaded = true;
    entry.raster = true;
    entry.ownsImage = true;
    entry.opacity = 1.0f;
    entry.identifier = id;
    RegisterImage (entry.image.get());
    (full ? hasFull : hasLow) = true;
    (full ? fullBounds : lowBounds) = { 0, 0, image.getWidth(), image.getHeight() };
}

bool StateImage::LoadVectorToState (const void* bytes, size_t numBytes, ImageState state, const juce::Uuid& id)
{
    // Vector art has no low-quality variant, so the full set is used whatever set the caller was
    // filling.
    auto& entry = entries[EntryIndex (state, true)];
    ClearState (entry);
    auto* drawable = SVNCache::get()->getFromMemory (bytes, numBytes);
    if (drawable == nullptr)
        return false;

    entry.drawable = drawable;
    entry.cachedDrawable = drawable;
    entry.loaded = true;
    entry.opacity = 1.0f;
    entry.identifier = id;
    hasFull = true;
    // One rectangle serves all states of a set and the last load wins, so the states of a set are
    // expected to have equal sizes. Paint works out its scale from this rectangle, not from the
    // entry it draws.
    fullBounds = drawable->getContentArea().toNearestInt();
    return true;
}

bool StateImage::LoadCorvResourceToState (CorvResource* record, bool full, const juce::Uuid& id)
{
    if (record == nullptr)
        return false;

    // Empties the slot of the requested set even when the record turns out to be vector art and
    // lands in the full set. The caller's own reference keeps the record alive if this entry was
    // holding the same one.
    ClearState (entries[EntryIndex (IMAGE_STATE_NORMAL, full)]);
    const auto* bytes = record->data.getData();
    const auto numBytes = record->data.getSize();
    // The size is capped before the cast, because a count above the int maximum could turn
    // negative. The loaders below still get the full size.
    if (IsSVG (bytes, (int) juce::jmin (numBytes, (size_t) std::numeric_limits<int>::max())))
        return LoadVectorToState (bytes, numBytes, IMAGE_STATE_NORMAL, id);
    return LoadImageToState (bytes, numBytes, IMAGE_STATE_NORMAL, full, id);
}

bool StateImage::LoadArtToStateFromMemory (const void* bytes, size_t numBytes, ImageState state)
{
    const auto none = juce::Uuid::null();
    // The format is judged by content, not by a name. With a null id the entry has no record to
    // give back when cleared.
    if (IsSVG (bytes, (int) juce::jmin (numBytes, (size_t) std::numeric_limits<int>::max())))
        return LoadVectorToState (bytes, numBytes, state, none);
    return LoadImageToState (bytes, numBytes, state, true, none);
}

CorvResource* StateImage::FindItemResource (const SkinObj& skin, const juce::String& section,
                                            const juce::String& item)
{
    // Null covers a missing item, an item of another kind and a null id alike. Load treats them
    // all as a state without art.
    const auto itemTree = skin.ItemTree (section, item);
    if (! itemTree.isValid() || SkinObj::KindOfType (itemTree.getProperty ("Type").toString()) != SkinObj::KIND_IMAGE)
        return nullptr;

    const auto id = skin.GetItemRezID (section, item);
    if (id.isNull())
        return nullptr;

    // Passing true takes a reference, which moves on to the entry, or is given back by Load if the
    // art cannot be loaded.
    if (auto* record = ResourceManager::FindResource (id, true))
        return record;

    const auto path = itemTree.getProperty ("Data").toString();
    // The file is a fallback for records not in the store. The extension is checked before the
    // disk is touched.
    if (path.isEmpty() || ! HasAllowedImageExtension (path))
        return nullptr;

    const auto file = FileFromSkinPath (path);
    juce::MemoryBlock bytes;
    juce::String problem;
    if (! BoundedFile::Read (file, MAX_FILE_BYTES, bytes, problem) || bytes.isEmpty())
        return nullptr;

    // The store's reference is the one this state holds.
    auto* record = new CorvResource (id, CorvResource::TYPE_IMAGE, std::move (bytes), path);
    // Stored under the item's id, so the next lookup of this id finds the record without reading
    // the file again.
    ResourceManager::AddResource (record);
    return record;
}

bool StateImage::Load (const SkinObj& skin, const juce::String& sectionName)
{
    // Clearing comes before the section test, so even an unknown section leaves no old art behind.
    ClearAll();
    if (skin.GetSectionIndex (sectionName) < 0)
        return false;

    bool anyArt = false;
    // The full pass reads a section such as "Knob", the second pass "Knob-low-quality". Only the
    // first has to exist; a missing twin simply yields no records.
    for (const bool fullPass : { true, false })
    {
        const auto section = fullPass ? sectionName : sectionName + LOW_QUALITY_SUFFIX;
        for (int s = 0; s < NUM_STATES; ++s)
        {
            const auto state = (ImageState) s;
            auto* record = FindItemResource (skin, section, stateNames[(size_t) s]);
            if (record == nullptr)
                continue;

            // A copy rather than a reference into the record, so the id stays usable while
            // UnloadResource gives the record up.
            const auto id = record->id;
            const auto* bytes = record->data.getData();
            const auto numBytes = record->data.getSize();
            bool loaded = false;
            // Content is tested before the record's type, so SVG data loads whatever its type
            // says, while raster data must be marked as an image.
            if (IsSVG (bytes, (int) juce::jmin (numBytes, (size_t) std::numeric_limits<int>::max())))
                loaded = LoadVectorToState (bytes, numBytes, state, id);
            else if (record->type == CorvResource::TYPE_IMAGE)
                loaded = LoadImageToState (bytes, numBytes, state, fullPass, id);

            // On success the entry now owns the reference taken by FindItemResource. On failure
            // nobody does, so it is given back here.
            if (loaded)
                anyArt = true;
            else
                ResourceManager::UnloadResource (id);
        }
    }
    return anyArt;
}

//==============================================================================
void StateImage::ResetCachedImages()
{
    // Covers every entry, not just the one being painted, because all copies are checked against
    // the single cachedScreenBounds.
    for (auto& entry : entries)
    {
        if (entry.scaledCopy != nullptr)
        {
            UnregisterImage (entry.scaledCopy.get());
            entry.scaledCopy.reset();
        }
    }
}

// Called only when the entry has no scaled copy, so no registered image is overwritten. With
// cacheScaledCopies off, the default, or without an editor, Paint goes on drawing the source art
// each time.
void StateImage::MakeScaledCopy (ImageDrawing& entry, juce::Rectangle<int> target, juce::Rectangle<int> artSize)
{
    auto* core = ownerComponent != nullptr ? ownerComponent->core : nullptr;
    auto* gui = core != nullptr ? core->GetEditorComponent() : nullptr;
    if (! cacheScaledCopies || owner == nullptr || gui == nullptr)
        return;

    // The module's zoom onto a component scales the panel container itself.
    const auto* container = core->GetContainer();
    const double containerZoom = container != nullptr ? TransformZoom (container->getTransform()) : 1.0;
    // Screen pixels per unit of the owner's size. Display scale 2.0, editor zoom 1.5 and container
    // zoom 1.0 give 3.0, so a 40 by 40 owner gets a 120 by 120 copy.
    const double physical = MainDisplayScale() * TransformZoom (gui->getTransform()) * containerZoom;
    const int copyWidth = (int) (owner->getWidth() * physical);
    const int copyHeight = (int) (owner->getHeight() * physical);

    const double scaleX = (double) target.getWidth() / artSize.getWidth();
    const double scaleY = (double) target.getHeight() / artSize.getHeight();
    // A raster already at target size gains nothing from a copy. Vector art is still copied, which
    // spares rendering its shapes again on each paint.
    if (entry.raster && scaleX == 1.0 && scaleY == 1.0)
        return;
    // The casts truncate, so a collapsed or tiny owner can come out as 0, which is no valid image
    // size.
    if (copyWidth < 1 || copyHeight < 1)
        return;

    auto copy = std::make_unique<juce::Image> (juce::Image::ARGB, copyWidth, copyHeight, true);
    {
        // The inner scope ends the Graphics, and with it the drawing, before the image is
        // registered. Art 80 wide for a target of 40 at physical 3.0 is scaled by 0.5 * 3.0 = 1.5
        // and fills the 120 pixels.
        juce::Graphics cg (*copy);
        cg.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        const auto scale = juce::AffineTransform::scale ((float) (scaleX * physical), (float) (scaleY * physical));
        if (entry.raster)
            cg.drawImageTransformed (*entry.image, scale);
        else
            entry.drawable->draw (cg, 1.0f, scale);
    }
    entry.scaledCopy = std::move (copy);
    cachedScreenBounds = owner->getScreenBounds();
    RegisterImage (entry.scaledCopy.get());
}

void StateImage::Paint (juce::Graphics& g, ImageState state, bool rotate, float angleRadians,
                        const juce::Rectangle<int>* area)
{
    if (! hasFull && ! hasLow)
        return;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const auto displayScale = MainDisplayScale();

    juce::Rectangle<int> target;
    if (area != nullptr)
        target = *area;
    else if (owner != nullptr)
        target = { 0, 0, owner->getWidth(), owner->getHeight() };

    bool full = hasFull;
    bool fullOverLow = false;
    // With both sets present, the full one is used only if the low art is too small in both
    // directions. Low art of 40 by 40 on a 40 by 40 element stays at display scale 1.0, but at 2.0
    // the need is 80 by 80 and the full set takes over.
    if (hasFull && hasLow)
    {
        int width = target.getWidth(), height = target.getHeight();
        if (owner != nullptr)
        {
            const auto screen = owner->getScreenBounds();
            width = screen.getWidth();
            height = screen.getHeight();
        }
        if (displayScale != 1.0)
        {
            width = (int) (width * displayScale);
            height = (int) (height * displayScale);
        }
        full = lowBounds.getWidth() < width && lowBounds.getHeight() < height;
        fullOverLow = full;
    }
    const auto artSize = full ? fullBounds : lowBounds;

    // The fallback to normal stays within the chosen set, because artSize belongs to that set.
    auto* entry = &entries[EntryIndex (state, full)];
    if (! entry->loaded)
        entry = &entries[EntryIndex (IMAGE_STATE_NORMAL, full)];

    if (entry->loaded && artSize.getWidth() > 0 && artSize.getHeight() > 0)
    {
        bool drawn = false;
        if (entry->scaledCopy != nullptr)
        {
            const auto screen = owner != nullptr ? owner->getScreenBounds() : cachedScreenBounds;
            // A difference of one pixel is tolerated, so rounding of the screen position does not
            // force a rebuild: from 100 wide, 101 keeps the copy and 102 drops it. After a drop
            // this same paint draws from the source and may build a new copy.
            if (std::abs (screen.getWidth() - cachedScreenBounds.getWidth()) > 1
                || std::abs (screen.getHeight() - cachedScreenBounds.getHeight()) > 1)
            {
                ResetCachedImages();
            }
            else
            {
                const auto& copy = *entry->scaledCopy;
                // Shrinks the physical-size copy back to layout units: 120 pixels for a target of
                // 40 gives a scale of one third, which the display and zoom scales then undo.
                if (copy.getWidth() > 0 && copy.getHeight() > 0)
                    g.drawImageTransformed (copy, juce::AffineTransform::scale ((float) target.getWidth() / (float) copy.getWidth(),
                                                                                (float) target.getHeight() / (float) copy.getHeight())
                                                      .translated ((float) target.getX(), (float) target.getY()));
                else
                    g.drawImageAt (copy, 0, 0);
                drawn = true;
            }
        }

        if (! drawn)
        {
            const float ratioX = (float) target.getWidth() / (float) artSize.getWidth();
            const float ratioY = (float) target.getHeight() / (float) artSize.getHeight();
            auto transform = juce::AffineTransform();
            if (entry->raster)
            {
                // Without fitToArea a raster keeps its own size, except when the full set was
                // preferred to the low one: then it is halved at display scale 1.0 and stretched
                // to the target at other scales.
                if (fitToArea)
                    transform = juce::AffineTransform::scale (ratioX, ratioY);
                else if (fullOverLow)
                    transform = displayScale == 1.0 ? juce::AffineTransform::scale (0.5f, 0.5f)
                                                    : juce::AffineTransform::scale (ratioX, ratioY);
            }
            else if (fitToArea && (ratioX != 1.0f || ratioY != 1.0f))
            {
                transform = juce::AffineTransform::scale (ratioX, ratioY);
            }

            // The order matters: scale, rotate about the centre as if the target began at 0, 0,
            // then move. For an area at 10, 20 of 40 by 40 the pivot is 20, 20 and ends up at 30,
            // 40.
            if (rotate)
                transform = transform.rotated (angleRadians, (float) target.getWidth() / 2.0f,
                                               (float) target.getHeight() / 2.0f);
            if (area != nullptr)
                transform = transform.translated ((float) area->getX(), (float) area->getY());

            if (entry->raster)
            {
                if (! g.getClipBounds().isEmpty())
                    g.drawImageTransformed (*entry->image, transform);
            }
            else if (entry->drawable != nullptr)
            {
                entry->drawable->draw (g, entry->opacity, transform);
            }

            // This paint has already drawn from the source; the copy serves the following ones.
            MakeScaledCopy (*entry, target, artSize);
        }
    }

    // Tests the disabled slot itself, since `entry` may have been switched to the normal art.
    // Disabled art of its own is shown without a veil.
    if (state == IMAGE_STATE_DISABLED && ! entries[EntryIndex (IMAGE_STATE_DISABLED, full)].loaded)
    {
        g.setColour (juce::Colour (VEIL_COLOUR));
        if (roundVeil)
            g.fillEllipse (target.toFloat());
        else
            g.fillRect (target);
    }
}
