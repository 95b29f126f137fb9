#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class GuiManager;

/** What the module can ask of the user: message, question and text boxes (answered later through the GUI manager
    as notifications 48 and 52), its drop-down menu and the open and save file choosers (answered at once).
    Message thread only: every call from another thread is refused. */
namespace ModuleDialogs
{
/** Dialog ids under which the module's boxes are shown and answered. */
inline constexpr const char* MESSAGE_ID = "ModuleMessage";
inline constexpr const char* QUESTION_ID = "ModuleQuestion";
inline constexpr const char* TEXT_ID = "ModuleText";

/** A box with one OK button; no answer reaches the module. */
void ShowMessageBox (GuiManager& gui, int iconType, const juce::String& title, const juce::String& message);

/** A yes/no box; the answer reaches the module as notify 48 with `key`. */
void ShowQuestionBox (GuiManager& gui, const juce::String& key, const juce::String& title,
                      const juce::String& message);

/** A text-entry box; OK reaches the module as notify 52 with `key` and the entered text. */
void ShowTextBox (GuiManager& gui, const juce::String& key, int iconType, const juce::String& title,
                  const juce::String& message, const juce::String& initialText);

/** Shows the menu built from the module's item mark-up at the centre of the component `handle` names (or at the
    mouse) and waits for the choice: the chosen item's index, or -1. */
int ShowDropDownMenu (GuiManager* gui, const char** items, int count, int selected, long handle);

/** Shows the open (or save) chooser and waits; on a confirmed, acceptable choice copies the path into `result` as
    UTF-8 with its NUL and returns true. `result` is left as it was otherwise. */
bool ShowFileChooser (GuiManager* gui, bool save, const juce::String& title, const juce::String& initialPath,
                      const juce::String& patterns, char* result);

/** Whether a chooser's answer is handed to the module: an existing file or folder; for the save chooser also a new
    file name in an existing folder. */
bool AcceptsChosenFile (const juce::File& chosen, bool save);

/** Where a chooser starts: the path when it is absolute and names something that exists, else none. */
juce::File StartingPlace (const juce::String& initialPath);

/** Runs the message loop inside the current call until `done` answers true or the message loop is told to stop.
    The module's menus and choosers return their answer to the call, while JUCE offers them only asynchronously. */
void RunNestedLoopUntil (const std::function<bool()>& done);
} // namespace ModuleDialogs
