#pragma once

#include "core/base/CountedSingleton.h"

#include <juce_graphics/juce_graphics.h>

/** One binary asset of the module (an image file, a skin tree, a font tree, a sound ...) keyed by a 128-bit
    identifier. The store's list holds one reference while the record is listed; every user that looked it up with
    the add-reference flag holds one more and gives it back with `ResourceManager::UnloadResource`. Holders that may
    outlive the record keep a weak reference. */
class CorvResource : public juce::ReferenceCountedObject
{
public:
    CorvResource (const juce::Uuid& id, int type, juce::MemoryBlock data, juce::String name = {});
    ~CorvResource() override;

    /** Resource types the host acts on; any other value is carried as given. */
    static constexpr int TYPE_IMAGE = 1;
    static constexpr int TYPE_SKIN = 4;
    static constexpr int TYPE_FONT = 6;

    const juce::Uuid id;
    const int type;
    juce::MemoryBlock data;
    /** Empty for resources of the resource tree; the file path for an image loaded from a file. */
    juce::String name;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (CorvResource)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvResource)
};

/** Orders records by their 16 identifier bytes read as unsigned values, byte 0 first. */
struct CorvResourceIDSorter
{
    static int compareElements (const CorvResource* a, const CorvResource* b);
    static int Compare (const juce::Uuid& a, const juce::Uuid& b);
};

/** The process-wide store of the module's resources, shared by every plug-in instance, kept sorted by identifier,
    plus the fonts the module ships. Every core counts itself in (`AddInstance`); the one lowering the count to 0
    deletes the store with every record reference and font it holds. Every accessor makes the store when it is
    missing. Its list operations take the store's own lock, so a module calling from its own thread cannot corrupt
    it; a record found without a reference must not be kept past the caller's turn. */
class ResourceManager : public CountedSingleton<ResourceManager>
{
public:
    //==============================================================================
    /** The listed record with this identifier, or null. With `addReference` its count goes up by one; the caller
        then calls `UnloadResource` once when it lets go. */
    static CorvResource* FindResource (const juce::Uuid& id, bool addReference);

    /** Absent: nothing. Count exactly 1: the record leaves the list and is destroyed. Otherwise the count goes down
        by one. */
    static void UnloadResource (const juce::Uuid& id);

    /** Inserts a new record in identifier order (after any equal identifier); the store's list takes one
        reference. There is no check for an equal identifier: callers look first with `FindResource`. */
    static void AddResource (CorvResource* resource);

    /** Number of listed records, and the record at an index in identifier order (null when out of range). */
    static int NumResources();
    static CorvResource* GetResource (int index);

    //==============================================================================
    /** Appends a font the module ships, under the name it is asked for by. */
    static void AddFont (const juce::Font& font, const juce::String& name);

    /** Records that the font resource `id` was read (registered or found unusable), so that another instance's load
        of the same package takes it as it is instead of reading it again; true when it was recorded already. */
    static bool MarkFontResourceRead (const juce::Uuid& id);

    /** The first font whose name equals `name` ignoring case, or null. */
    static const juce::Font* FindFont (const juce::String& name);

    static int NumFonts();

    //==============================================================================
    /** A resource identifier from its text: hexadecimal digits, two per byte, high digit first (other characters,
        such as dashes, are skipped); fewer than 16 bytes are padded with zero bytes, more are cut. */
    static juce::Uuid IdFromText (const juce::String& text);

    /** The text form of an identifier: 32 lower-case hexadecimal digits. */
    static juce::String IdToText (const juce::Uuid& id);

private:
    ResourceManager() = default;
    ~ResourceManager();

    int IndexOf (const juce::Uuid& id) const;

    struct FontEntry
    {
        juce::Font font;
        juce::String name;
    };

    juce::ReferenceCountedArray<CorvResource> records;
    juce::OwnedArray<FontEntry> fonts;
    /** The font resources read into `fonts` while this store lives. */
    juce::Array<juce::Uuid> fontResourcesRead;
    juce::CriticalSection storeLock;

    friend class CountedSingleton<ResourceManager>;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResourceManager)
};
