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

void KXToolbar::ShowUpdateItem (bool show)
{
    mShowingUpdateItem = show;
}

void KXToolbar::FlashMidiActivity() {}
