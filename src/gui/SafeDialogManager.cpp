/*
 * Keeps the shown dialogs in two front-first lists, modal and non-modal, and rebuilds the editor's
 * component stack from them. OnShowDialog and OnCloseDialog first change a list and then call
 * UpdateZOrder, which derives the backdrop, visibility, order and enabled state from the lists, so
 * the list has to be right before the call. The backdrop is created for the first modal dialog,
 * taken off the stage when none is left and kept for later use.
 */
#include "gui/SafeDialogManager.h"

#include "core/KXCore.h"
#include "core/base/MessageConstants.h"
#include "gui/SafeDialog.h"

SafeBackground::SafeBackground()
{
    setOpaque (false);
}

void SafeBackground::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (DIM_COLOUR).withMultipliedAlpha (opacity));
    g.fillRect (g.getClipBounds());
}

void SafeBackground::parentSizeChanged()
{
    if (auto* stage = getParentComponent())
        setSize (stage->getWidth(), stage->getHeight());
}

//==============================================================================
SafeDialogManager::~SafeDialogManager()
{
    // A JUCE component does not delete its children, so a dialog still on the backdrop only loses
    // its parent.
    background.reset();
}

juce::Component* SafeDialogManager::FindStage (juce::Component* component)
{
    if (component == nullptr)
        return nullptr;

    // The stage is the editor's root: the component that shows an instance.
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<KXInstanceView*> (c) != nullptr)
            return c;
    return component->getTopLevelComponent();
}

bool SafeDialogManager::IsListed (const SafeDialog* dialog) const
{
    return modalDialogs.contains (const_cast<SafeDialog*> (dialog))
           || modelessDialogs.contains (const_cast<SafeDialog*> (dialog));
}

void SafeDialogManager::OnShowDialog (SafeDialog* dialog)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (dialog == nullptr)
        return;

    const bool isModal = dialog->IsModal();
    auto& list = isModal ? modalDialogs : modelessDialogs;

    const bool wasListed = list.contains (dialog);
    list.removeFirstMatchingValue (dialog);
    list.insert (0, dialog);

    // Only the front modal dialog is enabled and accepts a press, so a press on one already listed
    // changes no order and needs no restack. The message below still goes out for such a press.
    if (manageZOrder && ! (isModal && wasListed))
        UpdateZOrder (dialog->getParentComponent());

    if (isModal)
        sendActionMessage (SDM_SHOWING_MODAL);
}

void SafeDialogManager::OnCloseDialog (SafeDialog* dialog)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (dialog == nullptr)
        return;

    const bool isModal = dialog->IsModal();
    (isModal ? modalDialogs : modelessDialogs).removeFirstMatchingValue (dialog);

    if (manageZOrder)
        if (auto* parent = dialog->getParentComponent())
            UpdateZOrder (parent);

    if (isModal)
        sendActionMessage (SDM_CLOSING_MODAL);
}

void SafeDialogManager::UpdateZOrder (juce::Component* component)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* stage = FindStage (component);
    if (stage == nullptr)
        return;

    const bool anyModal = ! modalDialogs.isEmpty();

    if (anyModal)
    {
        if (background == nullptr)
        {
            background = std::make_unique<SafeBackground>();
            background->opacity = backgroundOpacity;
            // Above every other child of the stage, always-on-top ones included, so the editor is blocked.
            background->setAlwaysOnTop (true);
            background->repaint();
        }

        // Restacked in place when it already sits on this stage, so a focused dialog on it keeps its focus.
        if (background->getParentComponent() == stage)
            background->toFront (false);
        else
        {
            if (auto* oldStage = background->getParentComponent())
                oldStage->removeChildComponent (background.get());
            stage->addChildComponent (background.get());
        }
        background->setVisible (true);
        background->setSize (stage->getWidth(), stage->getHeight());
    }
    else if (background != nullptr)
    {
        if (auto* parent = background->getParentComponent())
            parent->removeChildComponent (background.get());
    }

    // Runs from the back of the list to the front, so the dialog at index 0 is raised last and
    // ends on top; the loop for modal dialogs relies on the same order.
    for (int i = modelessDialogs.size(); --i >= 0;)
    {
        auto* dialog = modelessDialogs.getUnchecked (i);
        if (dialog->getParentComponent() == nullptr)
            continue;

        dialog->setVisible (! anyModal);
        if (! anyModal)
            dialog->toFront (false);
    }

    for (int i = modalDialogs.size(); --i >= 0;)
    {
        auto* dialog = modalDialogs.getUnchecked (i);
        auto* parent = dialog->getParentComponent();
        if (parent == nullptr)
            continue;

        // Closing the front dialog moves the next one to index 0, so this line also gives input
        // back to it.
        dialog->setEnabled (i == 0);
        if (parent == background.get())
            dialog->toFront (false);
        else
        {
            parent->removeChildComponent (dialog);
            background->addAndMakeVisible (dialog);
        }
    }
}

void SafeDialogManager::CloseAllModalDialogs()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto listed = modalDialogs;
    // Works on a copy because CloseDialog removes the dialog from modalDialogs, and looks each one
    // up again because closing one may have closed or deleted another. The listeners'
    // OnDialogClose is not asked here.
    for (int i = listed.size(); --i >= 0;)
        if (modalDialogs.contains (listed.getUnchecked (i)))
            listed.getUnchecked (i)->CloseDialog();

    modalDialogs.clear();
    modalDialogs.minimiseStorageOverheads();
}

void SafeDialogManager::SetBackgroundOpacity (float opacity)
{
    // Kept for a backdrop that is created later; one that already exists takes the value at once.
    backgroundOpacity = opacity;
    if (background != nullptr)
    {
        background->opacity = opacity;
        background->repaint();
    }
}
