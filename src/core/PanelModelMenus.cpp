#include "core/PanelModel.h"

#include "core/ModuleMenu.h"

namespace
{
const juce::String SUB_MENU_OPEN ("{{");
const juce::String SUB_MENU_CLOSE ("}}");
} // namespace

TSubMenuStuff* PanelModel::FindOrCreateMenu (juce::String& path, TSubMenuStuff* parent, juce::String& itemText,
                                              bool ticked)
{
    auto* node = parent;

    for (;;)
    {
        // The name runs from the first "{{" to the first "}}" after it; text before the "{{" is dropped. A path
        // whose "{{" is never closed names a sub-menu with the rest of the text.
        const int open = path.indexOf (SUB_MENU_OPEN);
        const int nameStart = open + SUB_MENU_OPEN.length();
        const int close = path.indexOf (nameStart, SUB_MENU_CLOSE);
        const auto name = close >= 0 ? path.substring (nameStart, close) : path.substring (nameStart);
        path = close >= 0 ? path.substring (close + SUB_MENU_CLOSE.length()) : juce::String();

        TSubMenuStuff* found = nullptr;
        for (auto& child : node->children)
            if (child->isSubMenu && child->text == name)
            {
                found = child.get();
                break;
            }

        if (found == nullptr)
        {
            auto subMenu = std::make_shared<TSubMenuStuff>();
            subMenu->text = name;
            subMenu->isSubMenu = true;
            subMenu->menu = std::make_unique<juce::PopupMenu>();
            found = subMenu.get();
            node->children.push_back (std::move (subMenu));
        }
        if (ticked)
            found->subMenuTicked = true;

        node = found;
        if (! path.contains (SUB_MENU_OPEN))
        {
            itemText = path;
            return node;
        }
    }
}

void PanelModel::AppendSubMenus (TSubMenuStuff* node)
{
    if (node == nullptr || node->menu == nullptr)
        return;

    for (auto& child : node->children)
    {
        // The deepest menus are complete before they are added to their parents.
        if (! child->children.empty())
            AppendSubMenus (child.get());

        if (child->isSubMenu)
            node->menu->addSubMenu (child->text, child->menu != nullptr ? *child->menu : juce::PopupMenu(), true,
                                    nullptr, child->subMenuTicked);
        else if (child->isSeparator)
            node->menu->addSeparator();
        else
            node->menu->addItem (child->itemId, child->text, child->enabled, child->ticked);
    }
}
