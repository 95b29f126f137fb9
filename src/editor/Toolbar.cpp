#include "editor/Toolbar.h"

#include "editor/ToolbarFactory.h"

KXToolbar::KXToolbar (KXToolbarItemFactory& factory)
    : mFactory (factory)
{
}

KXToolbar::~KXToolbar()
{
    clear();
}

void KXToolbar::Populate()
{
    addDefaultItems (mFactory);
}

void KXToolbar::Detach (PresetManager*)
{
    clear();
}

void KXToolbar::UpdateToolbar()
{
    repaint();
}

void KXToolbar::RemoveAllCustomToolbarItems()
{
    for (int i = getNumItems(); --i >= 0;)
        if (const int id = getItemId (i);
            id >= KXToolbarItemFactory::FIRST_GENERIC_ID && id <= KXToolbarItemFactory::LAST_GENERIC_ID)
            removeToolbarItem (i);
    mFactory.ResetGenericIds();
    resized();
}

void KXToolbar::ShowUpdateItem (bool show)
{
    mShowingUpdateItem = show;
}

void KXToolbar::FlashMidiActivity() {}
