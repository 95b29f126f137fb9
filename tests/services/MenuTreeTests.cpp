/*
 * Checks how a module's flat list of marked-up menu texts becomes a nested menu. ReadItems turns
 * the module's 8-bit strings into text, BuildTree parses the marks into a tree, and AppendSubMenus
 * builds popup menus from that tree. The tests write tree and popup menu out as indented lines in
 * one shared format, so a whole structure is compared at once and a mismatch can be read directly.
 */
#include "core/ModuleMenu.h"
#include "gui/KXContainer.h"

#include <gtest/gtest.h>

namespace
{
/** One line per node, indented by depth: "item <text> id=<n>[ ticked][ disabled]", "sub <text>[ ticked]", "sep". */
void Describe (const TSubMenuStuff& node, int depth, juce::StringArray& lines)
{
    for (auto& child : node.children)
    {
        juce::String line = juce::String::repeatedString ("  ", depth);
        if (child->isSeparator)
            line << "sep";
        else if (child->isSubMenu)
            line << "sub " << child->text << (child->subMenuTicked ? " ticked" : "");
        else
            line << "item " << child->text << " id=" << child->itemId << (child->ticked ? " ticked" : "")
                 << (child->enabled ? "" : " disabled");
        lines.add (line);
        Describe (*child, depth + 1, lines);
    }
}

// The selection is an index into the list counted from 0, while the ids in the result count from
// 1; -1 selects nothing.
juce::StringArray TreeOf (const juce::StringArray& items, int selected)
{
    auto root = ModuleMenu::BuildTree (items, selected);
    juce::StringArray lines;
    Describe (*root, 0, lines);
    return lines;
}

/** The same shape read back from the built popup menu. */
void DescribeMenu (const juce::PopupMenu& menu, int depth, juce::StringArray& lines)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto& item = it.getItem();
        juce::String line = juce::String::repeatedString ("  ", depth);
        if (item.isSeparator)
            line << "sep";
        else if (item.subMenu != nullptr)
            line << "sub " << item.text << (item.isTicked ? " ticked" : "");
        else
            line << "item " << item.text << " id=" << item.itemID << (item.isTicked ? " ticked" : "")
                 << (item.isEnabled ? "" : " disabled");
        lines.add (line);
        if (item.subMenu != nullptr)
            DescribeMenu (*item.subMenu, depth + 1, lines);
    }
}
} // namespace

TEST (MenuTree, ExampleListGivesNestedTickedSubMenus)
{
    // An item's id is its place in the list plus one, which keeps it apart from the 0 a popup menu
    // gives when nothing is chosen. Separators use up a number too: Deep is third and gets 3, and
    // Round gets 6 after the separator in fifth place. Acid's tick carries up to both Synth and
    // Bass.
    const juce::StringArray items { "Init", "{sep}", "{{Bass}}Deep", "{{Bass}}{{Synth}}Acid{ticked}", "{{Bass}}{sep}",
                                    "{{Bass}}Round{disabled}" };
    const juce::StringArray expected { "item Init id=1",
                                       "sep",
                                       "sub Bass ticked",
                                       "  item Deep id=3",
                                       "  sub Synth ticked",
                                       "    item Acid id=4 ticked",
                                       "  sep",
                                       "  item Round id=6 disabled" };
    EXPECT_EQ (TreeOf (items, -1), expected);

    // The popup menu built from the tree has the same shape; choosing Acid answers id 4, the module's index 3.
    auto root = ModuleMenu::BuildTree (items, -1);
    // This fills the menus of the tree's nodes, so it has to run before root->menu is read.
    KXContainer::AppendSubMenus (root.get());
    juce::StringArray built;
    DescribeMenu (*root->menu, 0, built);
    EXPECT_EQ (built, expected);
}

TEST (MenuTree, MarkUpEdgeCases)
{
    struct Case
    {
        const char* what;
        juce::StringArray items;
        int selected;
        juce::StringArray expected;
    };
    // Ids follow the list and not the order on screen: with "b" between two entries of S, the menu
    // reads 1, 3, 2. A skipped entry also keeps its number, so after "{skip}" C has id 3, and the
    // selected index 2 is C.
    const Case cases[] = {
        { "skip keeps counting; selected ticks", { "A", "{skip}", "C" }, 2, { "item A id=1", "item C id=3 ticked" } },
        { "marks inside a sub-menu", { "{{Sub}}X{ticked}{disabled}" }, -1,
          { "sub Sub ticked", "  item X id=1 ticked disabled" } },
        { "text before the path is dropped", { "X{{Sub}}Y" }, -1, { "sub Sub", "  item Y id=1" } },
        { "no selection ticks only marked entries", { "A", "B{ticked}", "C" }, -1,
          { "item A id=1", "item B id=2 ticked", "item C id=3" } },
        { "repeated marks are all removed", { "{ticked}A{ticked}{disabled}{disabled}" }, -1,
          { "item A id=1 ticked disabled" } },
        { "a later ticked entry ticks a sub-menu met earlier", { "{{S}}a", "{{S}}{{T}}b", "{{S}}{{T}}c" }, 2,
          { "sub S ticked", "  item a id=1", "  sub T ticked", "    item b id=2", "    item c id=3 ticked" } },
        { "sub-menu names compare exactly", { "{{Pad}}a", "{{pad}}b" }, -1,
          { "sub Pad", "  item a id=1", "sub pad", "  item b id=2" } },
        { "a sub-menu stands where its first item stands", { "{{S}}a", "b", "{{S}}c" }, -1,
          { "sub S", "  item a id=1", "  item c id=3", "item b id=2" } },
        { "separator only as the whole text", { "x{sep}" }, -1, { "item x{sep} id=1" } },
        { "an unclosed path names the rest", { "{{Open" }, -1, { "sub Open", "  item  id=1" } },
        { "empty list", {}, 0, {} },
    };

    for (const auto& c : cases)
    {
        // The trace names the failing row, since all rows share one check.
        SCOPED_TRACE (c.what);
        EXPECT_EQ (TreeOf (c.items, c.selected), c.expected);
    }
}

TEST (MenuTree, ReadsModuleTextAsEightBit)
{
    // The null stands in the middle to show that it keeps its place and its id 2 and does not end
    // the list early.
    const char* items[] = { "Caf\xe9", nullptr, "{sep}" };
    const auto texts = ModuleMenu::ReadItems (items, 3);
    ASSERT_EQ (texts.size(), 3);
    EXPECT_EQ (texts[0], juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9")));
    // A null item is an entry with empty text at the top level.
    EXPECT_EQ (TreeOf (texts, -1), (juce::StringArray { "item " + texts[0] + " id=1", "item  id=2", "sep" }));

    // A count of zero or less, or a null array whatever the count, gives an empty list.
    EXPECT_TRUE (ModuleMenu::ReadItems (items, 0).isEmpty());
    EXPECT_TRUE (ModuleMenu::ReadItems (items, -4).isEmpty());
    EXPECT_TRUE (ModuleMenu::ReadItems (nullptr, 3).isEmpty());
}
