/*
 * Tests the reference-counted resource store together with the classes that fill it and draw on
 * it: ResourceTree, SkinObj and ModuleTypeface. The fixture adds a store instance before a test
 * and releases it afterwards. Tests put records in directly through Add or by loading a tree, then
 * compare reference counts read with CountOf. A record starts with one reference from whoever
 * added it, so a count of 2 means that one further holder exists.
 */
#include "gui/ModuleTypeface.h"
#include "gui/ResourceManager.h"
#include "gui/ResourceTree.h"
#include "gui/SkinObject.h"
#include "support/CapturingLogger.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace
{
// Short texts are enough for tests, because the conversion fills up with zeros on the right: "a1"
// stands for the byte a1 followed by fifteen zero bytes.
juce::Uuid Id (const juce::String& text) { return ResourceManager::IdFromText (text); }

juce::MemoryBlock Bytes (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

int CountOf (const juce::String& id)
{
    // Passing false looks the record up without taking a reference, so counting does not change
    // the count. A result of 0 means that the store has no such record.
    auto* record = ResourceManager::FindResource (Id (id), false);
    return record != nullptr ? record->getReferenceCount() : 0;
}

/** Each test has the store to itself and leaves none behind. */
class ResourceStore : public ::testing::Test
{
protected:
    void SetUp() override { ResourceManager::AddInstance(); }
    void TearDown() override
    {
        ResourceManager::ReleaseInstance();
        // Checks that the test left no further instance reference behind. getWithoutCreating is
        // needed because an ordinary access could create the very store whose absence is being
        // checked.
        EXPECT_EQ (ResourceManager::getWithoutCreating(), nullptr);
    }

    static void Add (const juce::String& id, int type, const juce::MemoryBlock& data = {})
    {
        // The new record is handed over with its first reference, and no pointer is kept here. It
        // is deleted when UnloadResource gives back the last reference, as
        // RecordLeavesWithItsLastReference shows.
        ResourceManager::AddResource (new CorvResource (Id (id), type, data));
    }

    /** A skin with two image items in one section. */
    static juce::ValueTree Skin (const juce::String& id)
    {
        juce::ValueTree skin ("skin");
        skin.setProperty ("ID", id, nullptr);
        skin.setProperty ("Name", "knob", nullptr);
        juce::ValueTree section ("knobBack");
        // The order matters to tests that look items up by number: "normal" with image a1 is item
        // 0 and "hover" with image a2 is item 1.
        for (auto [item, itemId] : { std::pair<const char*, const char*> { "normal", "a1" }, { "hover", "a2" } })
        {
            juce::ValueTree node (item);
            node.setProperty ("Type", "image", nullptr);
            node.setProperty ("ID", itemId, nullptr);
            section.appendChild (node, nullptr);
        }
        juce::ValueTree sections ("Sections");
        sections.appendChild (section, nullptr);
        skin.appendChild (sections, nullptr);
        return skin;
    }
};
} // namespace

TEST_F (ResourceStore, KeepsRecordsInUnsignedIdentifierOrder)
{
    // Looking up and unloading an identifier must both be harmless while the store is still empty.
    EXPECT_EQ (ResourceManager::FindResource (Id ("80"), true), nullptr);
    ResourceManager::UnloadResource (Id ("80"));

    // Added out of order on purpose. With signed bytes, 80 and ff would count as negative and sort
    // before 00 and 01.
    Add ("80", 1);
    Add ("01", 1);
    Add ("ff", 1);
    // These two differ in their last byte alone, so the lookups below succeed only if the
    // comparison runs through all sixteen bytes. The identifier ending in 0c checks a near miss.
    Add ("0000000000000000000000000000000a", 3);
    Add ("0000000000000000000000000000000b", 3);

    juce::StringArray order;
    for (int i = 0; i < ResourceManager::NumResources(); ++i)
        order.add (ResourceManager::IdToText (ResourceManager::GetResource (i)->id).substring (0, 2));
    EXPECT_EQ (order, juce::StringArray ("00", "00", "01", "80", "ff"));
    EXPECT_EQ (ResourceManager::FindResource (Id ("0000000000000000000000000000000a"), false)->type, 3);
    EXPECT_NE (ResourceManager::FindResource (Id ("0000000000000000000000000000000b"), false), nullptr);
    EXPECT_EQ (ResourceManager::FindResource (Id ("0000000000000000000000000000000c"), false), nullptr);
}

TEST_F (ResourceStore, RecordLeavesWithItsLastReference)
{
    Add ("42", 1);
    // A weak reference does not add to the count and turns null when the object is deleted. It
    // therefore shows at the end that the record was destroyed, not just taken out of the list.
    juce::WeakReference<CorvResource> watch (ResourceManager::FindResource (Id ("42"), false));
    EXPECT_EQ (CountOf ("42"), 1);

    // Passing true takes a reference with each lookup, so the count goes from 1 to 3. Two unloads
    // bring it back to 1, and the third removes the record.
    ResourceManager::FindResource (Id ("42"), true);
    ResourceManager::FindResource (Id ("42"), true);
    EXPECT_EQ (CountOf ("42"), 3);

    ResourceManager::UnloadResource (Id ("42"));
    ResourceManager::UnloadResource (Id ("42"));
    EXPECT_EQ (CountOf ("42"), 1);
    ResourceManager::UnloadResource (Id ("42"));
    EXPECT_EQ (ResourceManager::FindResource (Id ("42"), false), nullptr);
    EXPECT_EQ (watch.get(), nullptr);
}

TEST_F (ResourceStore, IdentifierTextIsPaddedCutAndDashTolerant)
{
    // Fifteen bytes are given, so a sixteenth, 00, is added at the end.
    EXPECT_EQ (ResourceManager::IdToText (Id ("0102030405060708090a0b0c0d0e0f")), "0102030405060708090a0b0c0d0e0f00");
    EXPECT_EQ (Id ("01-02-03"), Id ("010203"));
    // Eighteen bytes are given. The last two, 00 and 11, are cut off, so both texts give the same
    // identifier.
    EXPECT_EQ (Id ("00112233445566778899aabbccddeeff0011"), Id ("00112233445566778899aabbccddeeff"));
    EXPECT_TRUE (Id ("").isNull());
}

TEST_F (ResourceStore, SkinHoldsOneReferenceOnWhatItNamesWhileLoaded)
{
    Add ("5c", CorvResource::TYPE_SKIN, Bytes (Skin ("5c")));
    Add ("a1", CorvResource::TYPE_IMAGE);
    Add ("a2", CorvResource::TYPE_IMAGE);

    {
        SkinObj first, second;
        EXPECT_TRUE (first.LoadSkin (Id ("5c")));
        EXPECT_TRUE (first.LoadSkin (Id ("5c")));   // a reload gives back what the first load took
        // The count is 2: one reference from Add and one from the skin, which also holds its own
        // record. Without the release on reload it would be 3.
        EXPECT_EQ (CountOf ("5c"), 2);
        EXPECT_EQ (CountOf ("a1"), 2);

        EXPECT_TRUE (second.LoadSkin (Id ("5c")));
        // Now three references: one from Add and one from each of the two skins.
        EXPECT_EQ (CountOf ("a2"), 3);

        juce::Array<CorvResource*> used;
        first.GetResourcesUsed (used);
        // The second call with the same array must not list anything again. The three entries are
        // the skin itself and its two images.
        first.GetResourcesUsed (used);
        EXPECT_EQ (used.size(), 3);

        EXPECT_EQ (first.GetItemRezID ("knobBack", "hover"), Id ("a2"));
        EXPECT_EQ (first.GetItemRezID (0, 0), Id ("a1"));
        // Section 0 has two items, so item 5 is out of range and gives the null identifier instead
        // of an error.
        EXPECT_TRUE (first.GetItemRezID (0, 5).isNull());
        EXPECT_EQ (first.GetSectionIndex ("knobBack"), 0);
        // Section names are matched with case, and -1 means not found.
        EXPECT_EQ (first.GetSectionIndex ("knobback"), -1);
        EXPECT_EQ (first.GetItemProp ("knobBack", "normal", "Type").toString(), "image");
        EXPECT_TRUE (first.GetItemProp ("knobBack", "pushed", "Type").isVoid());

        first.UnloadSkin();
        // Only the first skin has let go, so the reference from Add and the one of the second skin
        // remain.
        EXPECT_EQ (CountOf ("a1"), 2);
        EXPECT_FALSE (first.IsLoaded());
    }
    // The second skin was not unloaded by hand. Its destructor gives its references back at the
    // end of the block, which leaves the ones from Add.
    EXPECT_EQ (CountOf ("5c"), 1);
    EXPECT_EQ (CountOf ("a1"), 1);
    EXPECT_EQ (CountOf ("a2"), 1);
}

TEST_F (ResourceStore, SkinGivesBackOnlyTheReferencesItTook)
{
    Add ("5c", CorvResource::TYPE_SKIN, Bytes (Skin ("5c")));
    Add ("a1", CorvResource::TYPE_IMAGE);

    SkinObj first;
    // The load succeeds although one named image is missing. The skin then holds references on 5c
    // and a1 only.
    ASSERT_TRUE (first.LoadSkin (Id ("5c")));   // "a2" is not in the store yet
    Add ("a2", CorvResource::TYPE_IMAGE);       // another holder's record, with its one reference

    SkinObj second;
    ASSERT_TRUE (second.LoadSkin (Id ("5c")));
    EXPECT_EQ (CountOf ("a2"), 2);

    // Releasing by the names in the skin would take a2 from 2 to 1 here, and the second unload
    // would then delete a record that its other holder still counts on. A skin must therefore
    // remember which references it really obtained.
    first.UnloadSkin();
    EXPECT_EQ (CountOf ("a2"), 2) << "the first skin never held a2";
    // For a1 the count went from 1 to 3 with two skins loaded, and back to 2 now.
    EXPECT_EQ (CountOf ("a1"), 2);

    second.UnloadSkin();
    EXPECT_EQ (CountOf ("a2"), 1) << "the other holder's reference is still there";
    EXPECT_EQ (CountOf ("5c"), 1);
    EXPECT_EQ (CountOf ("a1"), 1);
}

TEST_F (ResourceStore, SkinThatIsNotThereOrNotASkinLoadsEmpty)
{
    Add ("a1", CorvResource::TYPE_IMAGE);
    Add ("5d", CorvResource::TYPE_SKIN, juce::MemoryBlock ("no tree", 7));

    SkinObj skin;
    // A missing record and a record of another type both count as a successful load of nothing:
    // the result is true, yet IsLoaded stays false. Only a record marked as a skin whose bytes are
    // not a tree makes LoadSkin return false.
    EXPECT_TRUE (skin.LoadSkin (Id ("77")));
    EXPECT_TRUE (skin.LoadSkin (Id ("a1")));
    EXPECT_FALSE (skin.IsLoaded());
    EXPECT_FALSE (skin.LoadSkin (Id ("5d")));
    EXPECT_TRUE (skin.GetItemRezID ("knobBack", "normal").isNull());
    // The attempt to load the image as a skin must not keep a reference on it.
    EXPECT_EQ (CountOf ("a1"), 1);
}

TEST_F (ResourceStore, SkinDefaultSizeRules)
{
    struct Case
    {
        std::vector<std::pair<const char*, const char*>> properties;
        int width, height;
    };
    // The spelling "defaultSize" wins over "DefaultSize", so the second row gives 120 by 80 and
    // not 1 by 1. Spaces around the numbers are ignored and negative values pass through. The text
    // must have exactly two parts, so "120" and "1,2,3" both give 0 by 0. With separate width and
    // height, one bad value such as "64a" resets both.
    const Case cases[] = {
        { { { "defaultSize", "120,80" } }, 120, 80 },
        { { { "defaultSize", "120,80" }, { "DefaultSize", "1,1" } }, 120, 80 },
        { { { "DefaultSize", "30, 40" } }, 30, 40 },
        { { { "defaultsize", " 7, -3" } }, 7, -3 },
        { { { "defaultSize", "120" } }, 0, 0 },
        { { { "defaultSize", "1,2,3" } }, 0, 0 },
        { { { "defaultWidth", "64" }, { "defaultHeight", "64" } }, 64, 64 },
        { { { "defaultWidth", "64a" }, { "defaultHeight", "64" } }, 0, 0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.properties.front().second);
        auto tree = Skin ("5c");
        for (auto& [name, value] : c.properties)
            tree.setProperty (name, value, nullptr);
        Add ("5c", CorvResource::TYPE_SKIN, Bytes (tree));

        SkinObj skin;
        skin.LoadSkin (Id ("5c"));
        EXPECT_EQ (skin.GetDefaultWidth(), c.width);
        EXPECT_EQ (skin.GetDefaultHeight(), c.height);
        // The skin gives back its reference first, taking the count from 2 to 1. The unload after
        // it drops the one from Add, so the record is gone and the next row can add 5c afresh.
        skin.UnloadSkin();
        ResourceManager::UnloadResource (Id ("5c"));
    }
}

TEST_F (ResourceStore, ItemKinds)
{
    // Type texts are matched without regard to case, and a number in text form is accepted as
    // well. Unknown numbers and unknown words both give KIND_NONE.
    EXPECT_EQ (SkinObj::KindOfType ("Image"), SkinObj::KIND_IMAGE);
    EXPECT_EQ (SkinObj::KindOfType ("1"), SkinObj::KIND_IMAGE);
    EXPECT_EQ (SkinObj::KindOfType ("COLOR"), SkinObj::KIND_COLOUR);
    EXPECT_EQ (SkinObj::KindOfType ("audio"), SkinObj::KIND_AUDIO);
    EXPECT_EQ (SkinObj::KindOfType ("7"), SkinObj::KIND_NONE);
    EXPECT_EQ (SkinObj::KindOfType ("vector"), SkinObj::KIND_NONE);
}

TEST_F (ResourceStore, ResourceTreeFillsStoreLookupFontsAndThemes)
{
    juce::MemoryBlock fontFile;
    ASSERT_TRUE (juce::File (PLINKETT_FONT_PATH).loadFileAsData (fontFile));
    juce::ValueTree font ("font");
    // The two properties belong together through the shared prefix "extra font": one carries the
    // font file and the other the name it is registered under. The test later finds it as "test
    // sans", so font names are matched without case.
    font.setProperty ("extra font.windowsBuffer", fontFile, nullptr);
    font.setProperty ("extra font.fileName", "Test Sans", nullptr);

    auto resource = [] (const juce::String& id, int type, const juce::MemoryBlock& data) {
        juce::ValueTree r ("r");
        r.setProperty ("id", id, nullptr);
        r.setProperty ("type", type, nullptr);
        r.setProperty ("data", data, nullptr);
        return r;
    };
    juce::ValueTree resources ("resources");
    resources.appendChild (resource ("a1", 1, juce::MemoryBlock ("img", 3)), nullptr);
    resources.appendChild (resource ("a1", 1, juce::MemoryBlock ("img", 3)), nullptr);   // listed twice
    resources.appendChild (resource ("f0", 6, Bytes (font)), nullptr);
    // These bytes cannot become a font, so NumFonts stays at 1, but the load still succeeds and
    // the identifier is still listed.
    resources.appendChild (resource ("f1", 6, juce::MemoryBlock ("not a font", 10)), nullptr);
    resources.appendChild (resource ("", 9, juce::MemoryBlock ("x", 1)), nullptr);

    juce::ValueTree images ("image");
    images.setProperty ("knob", "a1", nullptr);
    juce::ValueTree lookup ("resourceLookup");
    lookup.appendChild (images, nullptr);

    juce::ValueTree themeNames ("themeNames");
    // A blank name is skipped, while a missing number ends the list. Here name0 is dropped, name1
    // is kept and the absent name2 stops the reading before name3, so "Night" becomes theme 0.
    themeNames.setProperty ("name0", "   ", nullptr);
    themeNames.setProperty ("name1", "Night", nullptr);
    themeNames.setProperty ("name3", "Never read", nullptr);
    // The "_MODULE_" node is the special one: its entries go to containerThemeMap, while the other
    // node is reached by control name through GetControlThemeSkin.
    juce::ValueTree moduleThemes ("_MODULE_");
    moduleThemes.setProperty ("Night", "5c", nullptr);
    juce::ValueTree cutoff ("Cutoff");
    cutoff.setProperty ("Night", "knob-night", nullptr);
    juce::ValueTree controlThemes ("controlThemes");
    controlThemes.appendChild (moduleThemes, nullptr);
    controlThemes.appendChild (cutoff, nullptr);
    juce::ValueTree info ("info");
    info.appendChild (themeNames, nullptr);
    info.appendChild (controlThemes, nullptr);

    juce::ValueTree tree ("rez");
    tree.setProperty ("apiVersion", 8, nullptr);
    tree.appendChild (resources, nullptr);
    tree.appendChild (lookup, nullptr);
    tree.appendChild (info, nullptr);

    ResourceTree rez;
    int hostLevel = 0;
    // The callback receives the tree's interface level, and its true result lets the load go on.
    ASSERT_TRUE (rez.Load (tree, [&] (int level) { hostLevel = level; return true; }, nullptr));
    EXPECT_EQ (hostLevel, 8);

    EXPECT_EQ (CountOf ("a1"), 1);
    EXPECT_EQ (rez.resourceIds.size(), 4);   // a1 once, both fonts, the null identifier
    EXPECT_EQ (ResourceManager::FindResource (Id ("f0"), false), nullptr);   // fonts leave the store
    EXPECT_EQ (ResourceManager::FindResource (juce::Uuid::null(), false)->type, 0);
    EXPECT_EQ (ResourceManager::FindResource (juce::Uuid::null(), false)->data.getSize(), 0u);
    EXPECT_EQ (ResourceManager::NumFonts(), 1);
    ASSERT_NE (ResourceManager::FindFont ("test sans"), nullptr);
    // Registered, not yet handed to the font engine.
    auto* registered = dynamic_cast<ModuleTypeface*> (ResourceManager::FindFont ("test sans")->getTypefacePtr().get());
    ASSERT_NE (registered, nullptr);
    EXPECT_FALSE (registered->IsMade());

    EXPECT_EQ (rez.GetRezID ("knob", "image"), Id ("a1"));
    // The category "?" finds the name without saying where it is listed. A category that does not
    // contain the name gives the null identifier.
    EXPECT_EQ (rez.GetRezID ("knob", "?"), Id ("a1"));
    EXPECT_TRUE (rez.GetRezID ("knob", "module").isNull());

    EXPECT_EQ (rez.themeNames, juce::StringArray ("Night"));
    EXPECT_EQ (rez.GetTheme (0), "Night");
    EXPECT_EQ (rez.GetTheme (1), "");
    EXPECT_EQ (rez.GetTheme (-1), "");
    EXPECT_EQ (rez.containerThemeMap["Night"], "5c");
    EXPECT_EQ (rez.GetControlThemeSkin ("Cutoff", "Night"), "knob-night");

    // Another instance loading the same package while the store lives: the font is not read or listed again.
    ResourceTree another;
    ASSERT_TRUE (another.Load (tree, [] (int) { return true; }, nullptr));
    EXPECT_EQ (ResourceManager::NumFonts(), 1);
    // The same pointer as before shows that the typeface registered first was kept and not
    // replaced.
    EXPECT_EQ (ResourceManager::FindFont ("test sans")->getTypefacePtr().get(), registered);
    EXPECT_EQ (another.resourceIds.size(), 4);
    // Each tree gives back what its own load took, so the store is checked for emptiness after
    // both have released.
    another.ReleaseResources();

    rez.ReleaseResources();
    EXPECT_EQ (ResourceManager::NumResources(), 0);
}

TEST_F (ResourceStore, TreeOfAnotherLevelStoresNothing)
{
    CapturingLogger log;
    juce::ValueTree tree ("rez");
    tree.setProperty ("apiVersion", 7, nullptr);
    juce::ValueTree resources ("resources");
    juce::ValueTree r ("r");
    r.setProperty ("id", "a1", nullptr);
    resources.appendChild (r, nullptr);
    tree.appendChild (resources, nullptr);

    ResourceTree rez;
    bool asked = false;
    // The level is compared before anything else: with 7 against the host's 8, the callback is not
    // asked and no record is stored.
    EXPECT_FALSE (rez.Load (tree, [&] (int) { asked = true; return true; }, nullptr));
    EXPECT_FALSE (asked);
    EXPECT_EQ (ResourceManager::NumResources(), 0);
    // The whole list is compared, so any additional log line would fail the test too.
    EXPECT_EQ (log.Lines(), juce::StringArray ("Module API Level 7 does not match Host API Level 8"));
}

TEST_F (ResourceStore, ModuleFontReachesTheFontEngineOnlyWhenTextIsMeasured)
{
    juce::MemoryBlock fontFile;
    ASSERT_TRUE (juce::File (PLINKETT_FONT_PATH).loadFileAsData (fontFile));

    auto typeface = ModuleTypeface::Create (fontFile.getData(), fontFile.getSize());
    ASSERT_NE (typeface, nullptr);
    auto* deferred = dynamic_cast<ModuleTypeface*> (typeface.get());
    ASSERT_NE (deferred, nullptr);
    // Name and style must be available without creating the engine's typeface, which the check on
    // IsMade confirms.
    EXPECT_EQ (typeface->getName(), "Liberation Sans");
    EXPECT_EQ (typeface->getStyle(), "Regular");
    EXPECT_FALSE (deferred->IsMade());

    // Measures and draws as the engine's own typeface of the same bytes does.
    const auto engine = juce::Typeface::createSystemTypefaceFor (fontFile.getData(), fontFile.getSize());
    const juce::Font font (typeface), engineFont (engine);
    EXPECT_FLOAT_EQ (font.withHeight (20.0f).getStringWidthFloat ("Plinkett 72Q"),
                     engineFont.withHeight (20.0f).getStringWidthFloat ("Plinkett 72Q"));
    // Measuring the text above is what created the engine's typeface, so the order of these checks
    // matters.
    EXPECT_TRUE (deferred->IsMade());
    EXPECT_FLOAT_EQ (font.getAscent(), engineFont.getAscent());
    juce::Path path, enginePath;
    EXPECT_TRUE (typeface->getOutlineForGlyph (36, path));
    EXPECT_TRUE (engine->getOutlineForGlyph (36, enginePath));
    EXPECT_EQ (path.getBounds(), enginePath.getBounds());

    // The first 64 bytes of a real font start correctly but break off early. Like the empty block
    // and the plain text, they must be refused with null at creation, not later when text is
    // drawn.
    const juce::MemoryBlock halfFont (fontFile.getData(), 64);
    for (const auto& bytes : { juce::MemoryBlock(), juce::MemoryBlock ("not a font", 10), halfFont })
        EXPECT_EQ (ModuleTypeface::Create (bytes.getData(), bytes.getSize()), nullptr) << bytes.getSize();
}
