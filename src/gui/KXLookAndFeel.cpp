#include "gui/KXLookAndFeel.h"

KXLookAndFeel* KXLookAndFeel::instance = nullptr;

KXLookAndFeel* KXLookAndFeel::Init()
{
    if (instance == nullptr)
        instance = new KXLookAndFeel();
    return instance;
}

KXLookAndFeel* KXLookAndFeel::getWithoutCreating() { return instance; }

void KXLookAndFeel::Delete()
{
    delete instance;
}

KXLookAndFeel::~KXLookAndFeel()
{
    instance = nullptr;
}
