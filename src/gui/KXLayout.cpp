#include "gui/KXLayout.h"

#include "core/interface/KXHost.h"
#include "core/KXCore.h"
#include "core/ModuleText.h"
#include "core/PluginProcessor.h"
#include "gui/KXComponent.h"
#include "gui/KXComponentContainer.h"
#include "gui/KXContainer.h"

#include <cmath>

KXLayout::KXLayout (KXCore* c, const juce::String& layoutName, int w, int h)
    : name (layoutName), core (c), width (w), height (h)
{
    addActionListener (this);
}

KXLayout::~KXLayout()
{
    removeActionListener (this);
}

bool KXLayout::IsInsideComponentContainer (const KXComponent& control)
{
    if (control.widget == nullptr)
        return false;

    auto* parent = control.widget->getParentComponent();
    for (int level = 0; parent != nullptr && level < MAX_CONTAINER_SEARCH_DEPTH; ++level)
    {
        if (dynamic_cast<KXComponentContainer*> (parent) != nullptr)
            return true;
        parent = parent->getParentComponent();
    }
    return false;
}

void KXLayout::AddChild (KXComponent* control, int x, int y)
{
    if (control == nullptr || IsInsideComponentContainer (*control))
        return;
    for (auto* entry : entries)
        if (entry->control == control)
            return;

    auto* entry = entries.add (new Entry());
    entry->control = control;
    entry->x = x;
    entry->y = y;
}

void KXLayout::RemoveChild (KXComponent* control)
{
    for (int i = entries.size(); --i >= 0;)
        if (entries.getUnchecked (i)->control == control)
            entries.remove (i);
}

void KXLayout::actionListenerCallback (const juce::String& message)
{
    if (message == UPDATE_CONTROLS_MESSAGE)
        UpdateControls (false);
}

void KXLayout::UpdateControls (bool forced)
{
    if (! forced)
        if (auto* host = core != nullptr ? core->GetHost() : nullptr)
            if (! name.equalsIgnoreCase (FromModuleText (host->currentLayoutName)))
                return;

    auto* container = core != nullptr ? core->GetContainer() : nullptr;
    if (container == nullptr)
        return;

    for (int i = 0; i < container->GetNumKXComponents(); ++i)
        if (auto control = container->GetKXComponentAt (i))
            if (! IsInsideComponentContainer (*control))
                control->SetVisible (false);

    for (int i = entries.size(); --i >= 0;)
    {
        auto* entry = entries.getUnchecked (i);
        auto* control = entry->control.get();
        if (control == nullptr)
            continue;
        if (IsInsideComponentContainer (*control))
        {
            entries.remove (i);
            continue;
        }
        control->SetPosition (entry->x, entry->y);
        control->SetVisible (true);
    }
}

void KXLayout::ShowLayout()
{
    auto* container = core != nullptr ? core->GetContainer() : nullptr;
    auto* gui = core != nullptr ? core->GetEditorComponent() : nullptr;
    if (container == nullptr || gui == nullptr)
        return;

    UpdateControls (true);

    // Taken before the container takes the layout's size: the GUI manager and the editor grow by these.
    const int dw = width - container->getWidth();
    const int dh = height - container->getHeight();
    const auto oldPanel = container->GetPanelSize();

    auto* processor = core->GetProcessor();
    auto* editor = processor != nullptr ? processor->getActiveEditor() : nullptr;

    container->SetInitialSize (width, height, true);
    container->setSize (width, height);

    if (editor != nullptr)
    {
        // The editor shows the panel at the GUI manager's scale: it grows by the panel's difference at that scale,
        // and its new size hands the GUI manager its own.
        const auto scale = gui->getTransform();
        editor->setSize (editor->getWidth() + juce::roundToInt ((width - oldPanel.getWidth()) * std::abs (scale.mat00)),
                         editor->getHeight()
                             + juce::roundToInt ((height - oldPanel.getHeight()) * std::abs (scale.mat11)));
        gui->resized();
    }
    else if (! gui->getLocalBounds().isEmpty())
    {
        // A GUI manager that was never laid out keeps no size to follow: the editor sizes it from the panel when
        // it opens, and laying it out now would squeeze the panel into its empty bounds.
        gui->setSize (gui->getWidth() + dw, gui->getHeight() + dh);
        gui->resized();
    }

    if (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName()
            .endsWithIgnoreCase ("aaxplugin"))
        sendActionMessage (UPDATE_CONTROLS_MESSAGE);
}
