/*
 * Makes small images, drawings and skin trees in memory for the artwork tests, and gives each test
 * its own resource store and drawable cache. The byte builders return encoded data that
 * `AddRecord` can put into the store under an identifier made from a short text. `Render` then
 * paints into a blank image whose pixels a test can examine.
 */
#include "ArtFixtures.h"

#include "gui/StateImage.h"

juce::MemoryBlock PngBytes (int width, int height, juce::Colour left, juce::Colour right)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    {
        // The context is closed at the end of this block, before the image is encoded.
        juce::Graphics g (image);
        g.setColour (left);
        g.fillRect (0, 0, width / 2, height);
        g.setColour (right);
        // The right part takes the remainder, so an odd width is still covered: 5 splits into 2
        // and 3 columns.
        g.fillRect (width / 2, 0, width - width / 2, height);
    }
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::MemoryBlock SvgBytes (int size, juce::Colour colour)
{
    // The colour is written as six hexadecimal digits without alpha, so a translucent `colour`
    // comes out opaque.
    const auto text = juce::String ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"") + juce::String (size)
                      + "\" height=\"" + juce::String (size) + "\" viewBox=\"0 0 " + juce::String (size) + " "
                      + juce::String (size) + "\"><rect x=\"0\" y=\"0\" width=\"" + juce::String (size)
                      + "\" height=\"" + juce::String (size) + "\" fill=\"#" + colour.toDisplayString (false)
                      + "\"/></svg>";
    // The byte count leaves out the terminating zero, so the block ends with the closing tag.
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::MemoryBlock TreeBytes (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

juce::Uuid Id (const juce::String& hex)
{
    return ResourceManager::IdFromText (hex);
}

juce::ValueTree SkinTree (const juce::String& skinId,
                          std::initializer_list<std::pair<const char*, std::initializer_list<SkinItem>>> sections)
{
    // The nesting is skin, "Sections", one node per section, one node per item; the item's node
    // type is its state name.
    juce::ValueTree skin ("skin");
    skin.setProperty ("ID", skinId, nullptr);
    skin.setProperty ("Name", "test", nullptr);
    juce::ValueTree sectionsNode ("Sections");
    for (const auto& [sectionName, items] : sections)
    {
        juce::ValueTree section (sectionName);
        for (const auto& [itemName, itemId] : items)
        {
            juce::ValueTree item (itemName);
            item.setProperty ("Type", "image", nullptr);
            item.setProperty ("ID", itemId, nullptr);
            section.appendChild (item, nullptr);
        }
        sectionsNode.appendChild (section, nullptr);
    }
    skin.appendChild (sectionsNode, nullptr);
    return skin;
}

void ArtStore::SetUp()
{
    ResourceManager::AddInstance();
    SVNCache::AddInstance();
}

void ArtStore::TearDown()
{
    // The scale is set through a static function and would outlast the test, so it goes back to
    // 0.0 here.
    StateImage::SetDisplayScaleForTesting (0.0);
    // Released in the reverse order of `SetUp`: the cache goes before the store.
    SVNCache::ReleaseInstance();
    ResourceManager::ReleaseInstance();
    EXPECT_EQ (ResourceManager::getWithoutCreating(), nullptr);
}

void ArtStore::AddRecord (const juce::String& id, int type, const juce::MemoryBlock& data)
{
    ResourceManager::AddResource (new CorvResource (Id (id), type, data));
}

int ArtStore::References (const juce::String& id)
{
    auto* record = ResourceManager::FindResource (Id (id), false);
    // An unknown id reads as 0, so callers need no null check.
    return record != nullptr ? record->getReferenceCount() : 0;
}

juce::Image ArtStore::Render (int width, int height, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    paint (g);
    return image;
}
