/*
 * The boxes are started and left to run, while the menu and the file chooser must return an answer
 * to their caller. Those two launch asynchronous JUCE windows and then dispatch messages in a
 * nested loop until the callback has stored a result. Other code can therefore run in the middle
 * of either call, which is why mFileChooserOpen is raised on the editor to hold back boxes
 * meanwhile. Requests off the message thread are refused.
 */
#include "editor/ModuleDialogs.h"

#include "core/base/ThreadRules.h"
#include "core/KXCore.h"
#include "core/ModuleMenu.h"
#include "editor/GuiManager.h"
#include "gui/KXContainer.h"
#include "gui/SafeMsgDialog.h"

#include <cstring>
#include <optional>

namespace juce
{
// The Linux message loop's single step; JUCE defines it without declaring it in a header.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
bool IsMessageThread()
{
    return ThreadRules::IsMessageThread();
}

/** The module's boxes wait while a native file chooser is on screen. */
bool CanShowBox (GuiManager& gui)
{
    return IsMessageThread() && ! gui.mFileChooserOpen;
}

/** The centre of `widget` on the screen, its half size scaled by the editor's zoom. */
juce::Point<int> MenuPointFor (const juce::Component& widget, GuiManager* gui)
{
    // The corner is already in screen coordinates, but the widget's width and height are unzoomed.
    // A 40 by 20 widget at (100, 50) with zoom 1.5 gives (100 + 30, 50 + 15) = (130, 65).
    const auto topLeft = widget.localPointToGlobal (juce::Point<float>()).toDouble();
    const double zoom = gui != nullptr ? gui->GetCurrentZoom() : 1.0;
    return { juce::roundToInt (topLeft.x + widget.getWidth() * 0.5 * zoom),
             juce::roundToInt (topLeft.y + widget.getHeight() * 0.5 * zoom) };
}
} // namespace

//==============================================================================
void ModuleDialogs::RunNestedLoopUntil (const std::function<bool()>& done)
{
    // Can return with done() still false, when the application is quitting or has no message
    // manager, so callers must check their result afterwards.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    while (! done())
    {
        if (mm == nullptr || mm->hasStopMessageBeenSent())
            return;
        // A false return means that no message was waiting; the short sleep keeps the idle loop
        // from using a full processor core.
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
}

void ModuleDialogs::ShowMessageBox (GuiManager& gui, int iconType, const juce::String& title,
                                    const juce::String& message)
{
    if (CanShowBox (gui))
        gui.DoMsgBox (MESSAGE_ID, title, message, SafeMsgDialog::IconOfType (iconType), false, {});
}

void ModuleDialogs::ShowQuestionBox (GuiManager& gui, const juce::String& key, const juce::String& title,
                                     const juce::String& message)
{
    if (CanShowBox (gui))
        gui.DoMsgBox (QUESTION_ID, title, message, SafeMsgDialog::QuestionIcon, true, key);
}

void ModuleDialogs::ShowTextBox (GuiManager& gui, const juce::String& key, int iconType, const juce::String& title,
                                 const juce::String& message, const juce::String& initialText)
{
    if (! CanShowBox (gui))
        return;
    // Without a text dialog the request is dropped silently.
    if (auto* dialog = gui.GetTextDialog())
        dialog->showGetTextBox (TEXT_ID, SafeMsgDialog::IconOfType (iconType), title, message, initialText, key, {});
}

// Returns the zero-based choice, or -1 for no choice, an empty menu, the wrong thread or a
// quitting application.
int ModuleDialogs::ShowDropDownMenu (GuiManager* gui, const char** items, int count, int selected, long handle)
{
    if (! IsMessageThread())
        return -1;

    // The widget only decides where the menu opens; if the handle finds none, the mouse position
    // serves.
    juce::Component* widget = nullptr;
    if (auto* panel = gui != nullptr ? gui->GetContainer() : nullptr)
        if (auto component = panel->GetKXComponent (handle))
            widget = component->widget;

    auto root = ModuleMenu::BuildTree (ModuleMenu::ReadItems (items, count), selected);
    if (root->children.empty())
        return -1;
    KXContainer::AppendSubMenus (root.get());

    const auto point = widget != nullptr ? MenuPointFor (*widget, gui)
                                         : juce::Desktop::getMousePosition();

    // The optional tells "not answered yet" from the 0 that a dismissed menu reports. It is shared
    // with the callback because that may still run after this method has returned early.
    auto chosen = std::make_shared<std::optional<int>>();
    root->menu->showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ point.x, point.y, 1, 1 }),
                               [chosen] (int result) { *chosen = result; });
    RunNestedLoopUntil ([chosen] { return chosen->has_value(); });

    // Only reached without an answer when the loop gave up, so the menu may still be open and has
    // to be taken down.
    if (! chosen->has_value())
    {
        juce::PopupMenu::dismissAllActiveMenus();
        return -1;
    }
    // Menu results count from 1: the first item gives 0, and a dismissed menu's 0 becomes -1.
    return **chosen - 1;
}

//==============================================================================
juce::File ModuleDialogs::StartingPlace (const juce::String& initialPath)
{
    // A relative path names no place a chooser could start from.
    if (initialPath.isEmpty() || ! juce::File::isAbsolutePath (initialPath))
        return {};
    // A path that no longer exists also gives an empty file, which leaves the starting folder to
    // the chooser.
    const juce::File place (initialPath);
    return place.exists() ? place : juce::File();
}

bool ModuleDialogs::AcceptsChosenFile (const juce::File& chosen, bool save)
{
    // An empty file is what a cancelled chooser gives.
    if (chosen == juce::File())
        return false;
    if (chosen.exists())
        return true;
    // A file still to be created is fine for saving if its folder exists: a new name in an
    // existing folder passes for save and fails for open.
    return save && chosen.getParentDirectory().isDirectory();
}

bool ModuleDialogs::ShowFileChooser (GuiManager* gui, bool save, const juce::String& title,
                                     const juce::String& initialPath, const juce::String& patterns, char* result)
{
    if (! IsMessageThread() || result == nullptr)
        return false;

    // Raised before the nested loop and lowered right after it, however the loop ends; left
    // raised, it would block the editor's later module boxes.
    if (gui != nullptr)
        gui->mFileChooserOpen = true;

    // The chooser must outlive the loop below, as it owns the dialog on screen while the answer is
    // awaited.
    juce::FileChooser chooser (title, StartingPlace (initialPath), patterns, true);
    const int flags = (save ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode)
                      | juce::FileBrowserComponent::canSelectFiles;

    auto answer = std::make_shared<std::optional<juce::File>>();
    chooser.launchAsync (flags, [answer] (const juce::FileChooser& fc) { *answer = fc.getResult(); });
    RunNestedLoopUntil ([answer] { return answer->has_value(); });

    if (gui != nullptr)
        gui->mFileChooserOpen = false;

    // Every failure leaves before the copy, so the caller's buffer is written only when true is
    // returned.
    if (! answer->has_value() || ! AcceptsChosenFile (**answer, save))
        return false;

    const auto path = (*answer)->getFullPathName().toStdString();
    std::memcpy (result, path.c_str(), path.size() + 1);
    return true;
}
