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
    const int last = mFactory.PeekNextGenericId();
    for (int id = KXToolbarItemFactory::FIRST_GENERIC_ID; id < last; ++id)
        for (int i = 0; i < getNumItems(); ++i)
            if (getItemId (i) == id)
            {
                removeToolbarItem (i);
                break;
            }
    mFactory.ResetGenericIds();
}

void KXToolbar::ShowUpdateItem (bool show)
{
    mShowingUpdateItem = show;
}

void KXToolbar::FlashMidiActivity() {}
