#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class CorvResource;
class KXComponent;
class SkinObj;

/** The four artwork states. */
enum ImageState : int
{
    IMAGE_STATE_NORMAL = 0,
    IMAGE_STATE_HOVER = 1,
    IMAGE_STATE_PUSHED = 2,
    IMAGE_STATE_DISABLED = 3
};

/** The art of one state in one set: a raster image it owns, or a drawable shared through `SVNCache`. An entry with
    an identifier holds one reference on that resource record until it is cleared. */
struct ImageDrawing
{
    bool loaded = false;
    bool raster = false;
    std::unique_ptr<juce::Image> image;
    std::unique_ptr<juce::Image> scaledCopy;
    bool ownsImage = false;
    juce::DrawableComposite* drawable = nullptr;
    juce::DrawableComposite* cachedDrawable = nullptr;
    float opacity = 1.0f;
    juce::Uuid identifier = juce::Uuid::null();
};

/** The artwork of one element in the states normal, hover, pushed and disabled, each in a full set (large or
    vector art) and a low-quality set (art at the element's own size). Paints the state asked for at the resolution
    the element has on screen, falling back to the normal art and veiling missing disabled art. Raster images are
    registered with the owner's texture manager while held.

    Message thread only: loading, copying, clearing and painting. */
class StateImage
{
public:
    static constexpr int NUM_STATES = 4;
    static constexpr int NUM_ENTRIES = 2 * NUM_STATES;
    static constexpr juce::uint32 VEIL_COLOUR = 0x4C000000;
    /** Files named by a skin item are read only up to this size. */
    static constexpr juce::int64 MAX_FILE_BYTES = 64 * 1024 * 1024;

    //==============================================================================
    StateImage();

    /** Empty, shown by `owner`; the name "jackplatter" loads the built-in jack platter art. */
    StateImage (juce::Component* owner, const juce::String& name);

    /** Empty and without owner, then `Copy`. */
    StateImage (const StateImage& other);

    /** Takes over the other's art, keeping this one's owner. */
    StateImage& operator= (const StateImage& other);

    ~StateImage();

    //==============================================================================
    /** Clears every entry, then shares the other's art without reloading it (images, drawables and record
        references are taken anew). The owner, the rescale cache and the round veil stay this one's own. */
    void Copy (const StateImage& other);

    /** Empties one entry, giving back its drawable use, texture registration and record reference. */
    void ClearState (ImageDrawing& entry);

    /** Clears all eight entries and forgets both sets. */
    void ClearAll();

    /** Loads every state of both sets from the section and its "-low-quality" twin. False, leaving the image empty,
        when the skin has no section of exactly that name or no state got art. */
    bool Load (const SkinObj& skin, const juce::String& sectionName);

    /** Decodes raster bytes into a state of the full or the low-quality set. */
    bool LoadImageToState (const void* bytes, size_t numBytes, ImageState state, bool full, const juce::Uuid& id);

    /** Loads a record's art into the normal state (vector art always into the full set). The caller has taken the
        record reference that `id` stands for; the entry gives it back when cleared. */
    bool LoadCorvResourceToState (CorvResource* record, bool full, const juce::Uuid& id);

    /** Shows an image already decoded in a state of the full or the low-quality set, at scale 1.0. A non-null `id`
        stands for a record reference the caller has taken; the entry gives it back when cleared. */
    void SetImageToState (const juce::Image& image, ImageState state, bool full, const juce::Uuid& id);
    /** Loads vector or raster bytes into a state of the full set, with no record behind them. */
    bool LoadArtToStateFromMemory (const void* bytes, size_t numBytes, ImageState state);

    /** Drops every pre-scaled copy. */
    void ResetCachedImages();

    /** Paints a state into the area (or the owner's bounds at 0, 0), rotated by `angleRadians` clockwise about the
        area's centre when asked. */
    void Paint (juce::Graphics& g, ImageState state, bool rotate, float angleRadians,
                const juce::Rectangle<int>* area);

    bool HasArt() const { return hasFull || hasLow; }
    const ImageDrawing& Entry (ImageState state, bool full) const { return entries[EntryIndex (state, full)]; }

    /** Replaces the main display's scale factor for painting (tests); 0 returns to the display's own. */
    static void SetDisplayScaleForTesting (double scale);

    //==============================================================================
    std::array<juce::String, NUM_STATES> stateNames { "normal", "hover", "pushed", "disabled" };
    juce::Component* owner = nullptr;
    KXComponent* ownerComponent = nullptr;
    std::array<ImageDrawing, NUM_ENTRIES> entries;
    juce::Rectangle<int> fullBounds;
    juce::Rectangle<int> lowBounds;
    bool hasLow = false;
    bool hasFull = false;
    bool fitToArea = true;
    bool cacheScaledCopies = false;
    juce::Rectangle<int> cachedScreenBounds;
    bool roundVeil = false;

private:
    static size_t EntryIndex (ImageState state, bool full) { return (size_t) state + (full ? 0 : NUM_STATES); }

    /** Decodes raster bytes through the content-keyed image cache into `entry`. */
    bool LoadImageFromCache (const void* bytes, size_t numBytes, ImageDrawing& entry);

    /** Puts vector art into the full set's entry of `state`. */
    bool LoadVectorToState (const void* bytes, size_t numBytes, ImageState state, const juce::Uuid& id);

    /** The record of a skin item, from the store or from the file its "Data" names; referenced once. */
    CorvResource* FindItemResource (const SkinObj& skin, const juce::String& section, const juce::String& item);

    void RegisterImage (const juce::Image* image) const;
    void UnregisterImage (const juce::Image* image) const;
    void MakeScaledCopy (ImageDrawing& entry, juce::Rectangle<int> target, juce::Rectangle<int> artSize);

    JUCE_LEAK_DETECTOR (StateImage)
};
