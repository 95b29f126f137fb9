#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** One node of the tree from which the module's drop-down menu is built; the root stands for the whole menu.
    Destroying a node releases its children and its menu. */
struct TSubMenuStuff
{
    juce::String text;
    /** The menu being filled for this node: present on the root and on sub-menu nodes. */
    std::unique_ptr<juce::PopupMenu> menu;
    /** The sub-menu leads to a ticked item and is shown ticked. */
    bool subMenuTicked = false;
    bool enabled = true;
    bool ticked = false;
    bool isSubMenu = false;
    bool isSeparator = false;
    /** An item's result: its index in the module's list plus 1. */
    int itemId = 0;
    /** Entries in the order they were first met. */
    std::vector<std::shared_ptr<TSubMenuStuff>> children;
};

/** The module's drop-down menu: its item mark-up read into a tree, and the tree shown as a popup menu. */
namespace ModuleMenu
{
/** Reads the first `count` item texts from 8-bit text; a null item gives empty text, a null list or a count below
    1 gives none. */
juce::StringArray ReadItems (const char* const* items, int count);

/** Builds the tree of `items`: "{sep}" and "{skip}" as whole texts, "{ticked}" and "{disabled}" anywhere, and
    leading "{{name}}" sub-menu paths. The item at index `selected` is ticked (a negative index ticks nothing). The
    root carries an empty popup menu, ready for `KXContainer::AppendSubMenus`. */
std::unique_ptr<TSubMenuStuff> BuildTree (const juce::StringArray& items, int selected);
} // namespace ModuleMenu
