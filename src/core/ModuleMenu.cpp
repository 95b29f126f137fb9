/*
 * Turns a module's flat list of marked-up item texts into a tree of menu nodes. ReadItems first
 * converts the raw texts; BuildTree then walks them once, testing whole-text marks, stripping
 * inline marks and resolving sub-menu paths, in that order, before it adds an entry.
 */
#include "core/ModuleMenu.h"

#include "core/ModuleText.h"
#include "core/PanelModel.h"

namespace
{
const juce::String SEPARATOR_MARK ("{sep}");
const juce::String SKIP_MARK ("{skip}");
const juce::String TICKED_MARK ("{ticked}");
const juce::String DISABLED_MARK ("{disabled}");
const juce::String SUB_MENU_OPEN ("{{");

std::shared_ptr<TSubMenuStuff> MakeSeparator()
{
    auto node = std::make_shared<TSubMenuStuff>();
    node->isSeparator = true;
    return node;
}
} // namespace

juce::StringArray ModuleMenu::ReadItems (const char* const* items, int count)
{
    juce::StringArray texts;
    if (items == nullptr)
        return texts;
    for (int i = 0; i < count; ++i)
        texts.add (FromModuleText (items[i]));
    return texts;
}

std::unique_ptr<TSubMenuStuff> ModuleMenu::BuildTree (const juce::StringArray& items, int selected)
{
    auto root = std::make_unique<TSubMenuStuff>();
    root->menu = std::make_unique<juce::PopupMenu>();

    // For "A", "{sep}", "B" the entries get ids 1 and 3; 0 stays free, the result a JUCE popup
    // gives when dismissed.
    for (int i = 0; i < items.size(); ++i)
    {
        auto text = items[i];
        // Every item counts towards the ids, whether or not it becomes an entry.
        const int itemId = i + 1;

        if (text == SEPARATOR_MARK)
        {
            root->children.push_back (MakeSeparator());
            continue;
        }
        if (text == SKIP_MARK)
            continue;

        // Read before the mark is stripped; a mark adds to the selection, so several items can be
        // ticked.
        const bool ticked = (selected >= 0 && i == selected) || text.contains (TICKED_MARK);
        text = text.replace (TICKED_MARK, {});
        const bool disabled = text.contains (DISABLED_MARK);
        text = text.replace (DISABLED_MARK, {});

        auto* parent = root.get();
        juce::String itemText = text;
        if (text.contains (SUB_MENU_OPEN))
            parent = PanelModel::FindOrCreateMenu (text, root.get(), itemText, ticked);

        // Catches a separator the whole-text test missed because of other marks: "{sep}{disabled}"
        // equals "{sep}" only once stripped.
        if (itemText == SEPARATOR_MARK)
        {
            parent->children.push_back (MakeSeparator());
            continue;
        }

        auto item = std::make_shared<TSubMenuStuff>();
        item->text = itemText;
        item->itemId = itemId;
        item->enabled = ! disabled;
        item->ticked = ticked;
        parent->children.push_back (std::move (item));
    }

    return root;
}
