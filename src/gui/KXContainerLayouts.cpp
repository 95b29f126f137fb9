/*
 * Finds a layout by name, ignoring case; the first match in the list wins, unnamed layouts never
 * match.
 */
#include "gui/KXContainer.h"

#include "gui/KXLayout.h"

KXLayout* KXContainer::GetLayout (const juce::String& layoutName) const
{
    if (layoutName.isEmpty())
        return nullptr;
    for (auto* layout : mLayouts)
        if (layout->GetName().isNotEmpty() && layout->GetName().equalsIgnoreCase (layoutName))
            return layout;
    return nullptr;
}
