/*
 * Reports mouse presses and releases on a control to its module component, and runs the control's
 * context menu. DoContextPopupMenu has Build fill the menu together with a MenuState, shows it
 * asynchronously, and hands the chosen id and that same state to CarryOut. The item ids are the
 * contract between Build and CarryOut: fixed ids for the built-in commands, and ids from
 * MODULE_ITEM_BASE upwards for items supplied by the module. The state is a snapshot, so a choice
 * acts on what the menu displayed, even if the mapping has changed since.
 */
#include "gui/KXComponentMouse.h"

#include "core/KXCore.h"
#include "core/ModuleText.h"
#include "core/interface/KXModule.h"
#include "core/interface/ModuleComponent.h"
#include "gui/KXComponent.h"
#include "gui/KXComponentUndo.h"
#include "prefs/KXPrefs.h"

namespace
{
// Smallest distance from the default value that makes returning to it worth offering.
constexpr double DEFAULT_TOLERANCE = 0.001;

KXContextMenu::Presenter& PresenterForTesting()
{
    // One shared slot for the whole program; while it is empty, DoContextPopupMenu shows the real
    // menu.
    static KXContextMenu::Presenter presenter;
    return presenter;
}

/** True when the widget or one of its ancestors is disabled. */
bool IsDisabled (const juce::Component* widget)
{
    // A control without a widget counts as enabled.
    return widget != nullptr && ! widget->isEnabled();
}

juce::Point<int> PositionIn (const juce::MouseEvent& e, juce::Component* widget)
{
    // The event may have been received by another component, such as a child of the widget, so its
    // position is converted; without a widget it is used as it came.
    return (widget != nullptr ? e.getEventRelativeTo (widget) : e).getPosition();
}

/** The right-aligned text of an item: " (" text ")". */
juce::String Parenthesised (const juce::String& text)
{
    return " (" + text + ")";
}

} // namespace

//==============================================================================
bool MouseGesture::IsRightClickPress (int rawModifierFlags)
{
    return (rawModifierFlags & RIGHT_CLICK_MASK) != 0;
}

bool MouseGesture::IsRightClickRelease (int rawModifierFlags, bool isTouch, float distanceFromPress,
                                        juce::int64 heldMs)
{
    // A right-click release counts whatever the distance or duration; the touch conditions below
    // are an alternative to it.
    if ((rawModifierFlags & RIGHT_CLICK_MASK) != 0)
        return true;
    // A long touch stands in for a right click, provided the finger has stayed put: a distance of
    // 0.4 rounds to 0 and passes, 0.6 rounds to 1 and fails. The held time is converted from
    // milliseconds to seconds.
    return isTouch && juce::roundToInt (distanceFromPress) == 0 && (double) heldMs * 0.001 >= LONG_TOUCH_SECONDS;
}

//==============================================================================
void KXComponent::ProcessMouseDownForNotifications (const juce::MouseEvent& e)
{
    if (! wantsMouseNotifications || moduleComponent == nullptr)
        return;
    // mouseNotificationsWhenDisabled lets presses through on a disabled widget; the release
    // handler does not consult it.
    if (IsDisabled (widget) && ! mouseNotificationsWhenDisabled)
        return;

    const int flags = e.mods.getRawFlags();
    const auto at = PositionIn (e, widget);
    // The right-click test comes first, so a press that matches both tests is reported once, as a
    // right one.
    if (MouseGesture::IsRightClickPress (flags))
        moduleComponent->RightButtonDown (at.x, at.y, flags);
    else if (e.mods.isLeftButtonDown())
        moduleComponent->LeftButtonDown (at.x, at.y, flags);
}

void KXComponent::ProcessMouseUpForNotifications (const juce::MouseEvent& e)
{
    if (! wantsMouseNotifications || moduleComponent == nullptr || IsDisabled (widget))
        return;

    const int flags = e.mods.getRawFlags();
    const auto at = PositionIn (e, widget);
    const bool isTouch = e.source.getType() == juce::MouseInputSource::InputSourceType::touch;
    // Measured from the press to this release, for the long-touch test.
    const auto heldMs = (e.eventTime - e.mouseDownTime).inMilliseconds();
    // In a JUCE mouse-up event the modifiers still include the button being released, which is why
    // the button tests work here. A long touch has to be tested before the left button, or it
    // would be reported as a left release.
    if (MouseGesture::IsRightClickRelease (flags, isTouch, e.getDistanceFromDragStart(), heldMs))
        moduleComponent->RightButtonUp (at.x, at.y, flags);
    else if (e.mods.isLeftButtonDown())
        moduleComponent->LeftButtonUp (at.x, at.y, flags);
}

//==============================================================================
bool KXContextMenu::Build (KXComponent& control, bool learnOnly, juce::PopupMenu& menu, MenuState& state)
{
    // Refusing comes before anything is added, so on false the menu and the state are untouched.
    if (control.widget == nullptr || ! control.allowPopupMenu || ! control.isValueControl || control.controllerID < 0)
        return false;

    auto* core = control.core;
    auto* module = core != nullptr ? core->mModule.load() : nullptr;
    // Without a view the mappings are treated as absent, so the menu shows no learning state and
    // no mapping description.
    auto* mapping = core != nullptr && core->GetView() != nullptr ? core->GetControlMappings() : nullptr;

    if (module != nullptr)
    {
        TModuleMenuItems list;
        // The module answers by filling in the list; if it leaves the items null, neither items
        // nor separator are added.
        module->Notify (control.moduleComponent, NOTIFY_MENU_ITEMS_WANTED, 0, 0, 0, 0.0, &list);
        if (list.items != nullptr)
        {
            // The index is carried in the id: the third item gets MODULE_ITEM_BASE + 2, and
            // CarryOut subtracts the base to give the module 2 back.
            for (int i = 0; i < list.count; ++i)
                menu.addItem (MODULE_ITEM_BASE + i, FromModuleText (list.items[i]), true);
            menu.addSeparator();
        }
    }

    state.learnMode = mapping != nullptr && mapping->IsLearning();
    // Plain entries are greyed out without a module and while learning is under way.
    const bool plainEnabled = module != nullptr && ! state.learnMode;
    const double current = control.GetComponentValue();

    auto addPlain = [&] (int id, const char* text) { menu.addItem (id, juce::translate (text), plainEnabled); };

    // The id is also the position in the menu. Ids 3 and 7 stand for separators and 4 for the MPE
    // submenu, so CarryOut has no case for them.
    for (int id = 1; id <= 8; ++id)
    {
        // The short menu keeps just the three learning commands and drops the module-independent
        // editing and MPE parts.
        if (learnOnly && id != MIDI_LEARN && id != UNLEARN && id != UNLEARN_ALL)
            continue;

        switch (id)
        {
            case EDIT_VALUE:
            {
                // This break leaves the switch, not the loop, so the remaining ids are still
                // handled.
                if (! control.CanEditValueDirectly())
                    break;
                const auto valueText = module != nullptr && control.moduleComponent != nullptr
                                           ? FromModuleText (module->GetValueText (control.moduleComponent))
                                           : juce::String();
                if (valueText.isEmpty())
                {
                    addPlain (id, "Edit Value");
                }
                else
                {
                    // With a value text the entry is enabled outright, so unlike the plain one it
                    // stays available during learning.
                    juce::PopupMenu::Item item (juce::translate ("Edit Value"));
                    item.setID (id).setEnabled (true);
                    item.shortcutKeyDescription = Parenthesised (valueText);
                    menu.addItem (item);
                }
                break;
            }
            case RETURN_TO_DEFAULT:
            {
                if (! control.CanEditValueDirectly())
                    break;
                // With a default of 0.5, a current value of 0.5004 differs by 0.0004 and leaves
                // the entry greyed out, while 0.502 differs by 0.002 and enables it. Comparing
                // exactly would offer the command for mere rounding differences.
                const bool enabled = control.hasDefault && std::abs (current - control.defaultValue) > DEFAULT_TOLERANCE;
                juce::PopupMenu::Item item (juce::translate ("Return To Default Value"));
                item.setID (id).setEnabled (enabled);
                if (enabled && control.defaultValueText.isNotEmpty())
                    item.shortcutKeyDescription = Parenthesised (control.defaultValueText);
                menu.addItem (item);
                break;
            }
            case 3:
                if (control.CanEditValueDirectly())
                    menu.addSeparator();
                break;
            case 4:
            {
                auto* prefs = KXPrefs::getWithoutCreating();
                auto* mpe = core != nullptr ? core->GetMPEAssignments() : nullptr;
                // The submenu needs MPE to be both supported and switched on in the preferences,
                // and a component whose mpeAssigned is not zero.
                if (learnOnly || prefs == nullptr || ! prefs->mSupportsMPE || ! prefs->mSettings.bMPEMode
                    || control.moduleComponent == nullptr || control.moduleComponent->mpeAssigned == 0)
                    break;

                TMPEMapping assignment;
                // Without an assignment the three values are set to 0, and CarryOut starts from
                // those when a choice creates the first one.
                state.hasAssignment = mpe != nullptr && mpe->GetItem (&control, assignment);
                state.paramType = state.hasAssignment ? assignment.paramType : 0;
                state.polarity = state.hasAssignment ? assignment.polarity : 0;
                state.relativeMode = state.hasAssignment ? assignment.relativeMode : 0;

                juce::PopupMenu sub;
                sub.addItem (MPE_NONE, juce::translate ("None"), true, ! state.hasAssignment);
                sub.addSeparator();
                // The ids must run on from MPE_X in the order of the types, since CarryOut
                // recovers the type as the id minus MPE_X: type 1 goes out as MPE_X + 1 and comes
                // back as 1.
                for (int type = 0; type < 3; ++type)
                    sub.addItem (MPE_X + type, KXMPEAssignments::GetParamString (type, true), true,
                                 state.hasAssignment && state.paramType == type);
                sub.addSeparator();
                // These two are independent toggles: each is ticked while its value is 1, and
                // choosing it flips that value alone.
                sub.addItem (MPE_ABSOLUTE, "Absolute", true, state.relativeMode == 1);
                sub.addItem (MPE_BIPOLAR, "Bipolar", true, state.polarity == 1);
                menu.addSubMenu (juce::translate ("MPE Assign"), sub);
                break;
            }
            case MIDI_LEARN:
            {
                const auto text = juce::translate (state.learnMode ? "Stop Learning" : "MIDI Learn");
                const auto description = mapping != nullptr && module != nullptr
                                             ? mapping->DescribeNewestMappingOf (control.id)
                                             : juce::String();
                if (description.isNotEmpty())
                {
                    juce::PopupMenu::Item item (text);
                    item.setID (id).setEnabled (true);
                    item.shortcutKeyDescription = Parenthesised (description);
                    menu.addItem (item);
                }
                else
                {
                    // Enabled by the module alone, not by plainEnabled, because this entry must
                    // stay usable during learning to stop it.
                    menu.addItem (id, text, module != nullptr);
                }
                break;
            }
            case UNLEARN:
                addPlain (id, "Unlearn");
                break;
            case 7:
                if (! learnOnly)
                    menu.addSeparator();
                break;
            case UNLEARN_ALL:
                addPlain (id, "Unlearn All");
                break;
            default:
                break;
        }
    }
    return true;
}

void KXContextMenu::CarryOut (KXComponent& control, int chosenId, const MenuState& state)
{
    auto* core = control.core;
    auto* gui = core != nullptr ? core->GetView() : nullptr;
    auto* mapping = core != nullptr ? core->GetControlMappings() : nullptr;
    auto* mpe = core != nullptr ? core->GetMPEAssignments() : nullptr;

    switch (chosenId)
    {
        // JUCE reports 0 when the menu is dismissed without a choice.
        case 0:
            return;
        case EDIT_VALUE:
            if (gui != nullptr)
                gui->EditPopupTip (&control);
            return;
        case RETURN_TO_DEFAULT:
            // The view can only be non-null when the core is, so the core needs no test of its own
            // here. The default is checked again because this runs after the menu was built.
            if (control.hasDefault && gui != nullptr)
            {
                auto& undo = core->GetUndoManager();
                // A new transaction makes the reset a single undo step, apart from earlier edits.
                // The undo manager takes ownership of the action passed to perform.
                undo.beginNewTransaction (juce::translate ("Edit") + " " + control.displayName);
                undo.perform (new KXComponentUndo (core, &control, control.GetComponentValue(), control.defaultValue,
                                                   false));
            }
            return;
        case MIDI_LEARN:
            if (mapping == nullptr)
                return;
            if (gui != nullptr)
                core->GetUndoManager().beginNewTransaction (juce::translate ("MIDI Learn"));
            // Follows the state at the time the menu was built, so the result matches the text
            // chosen: "Stop Learning" stops even if learning has ended meanwhile.
            if (state.learnMode)
            {
                mapping->SetLearnMode (false);
            }
            else
            {
                mapping->SetLearnMode (true);
                mapping->SetLearnControl (&control, true);
            }
            return;
        case UNLEARN:
            if (mapping == nullptr)
                return;
            if (gui != nullptr)
                core->GetUndoManager().beginNewTransaction (juce::translate ("Unlearn MIDI"));
            mapping->UnlearnControl (&control, false);
            return;
        case UNLEARN_ALL:
            // Opens a confirmation box; this branch itself unlearns nothing.
            if (gui != nullptr)
                gui->DoMsgBox ("unlearnall", "Are You Sure?",
                               "All controls will be unlearned. Click undo if you change your mind.", 1, true, {});
            return;
        case MPE_NONE:
            // The snapshot tells whether there was an assignment to remove; choosing "None"
            // without one does nothing.
            if (state.hasAssignment && mpe != nullptr)
                mpe->RemoveMapping (&control, true, false);
            return;
        case MPE_X:
        case MPE_Y:
        case MPE_Z:
            // Changes the type and passes the other two values on unchanged, so switching from
            // type 0 to 2 keeps polarity and relative mode.
            if (mpe != nullptr)
                mpe->AddOrUpdateMapping (&control, chosenId - MPE_X, state.polarity, state.relativeMode, false);
            return;
        case MPE_ABSOLUTE:
            // A value of 1 becomes 0 and any other becomes 1. Without an assignment the type
            // passed is 0, the value Build stored.
            if (mpe != nullptr)
                mpe->AddOrUpdateMapping (&control, state.paramType, state.polarity, state.relativeMode == 1 ? 0 : 1, false);
            return;
        case MPE_BIPOLAR:
            if (mpe != nullptr)
                mpe->AddOrUpdateMapping (&control, state.paramType, state.polarity == 1 ? 0 : 1, state.relativeMode, false);
            return;
        default:
            // Ids below MODULE_ITEM_BASE that match no case above are ignored.
            if (auto* module = core != nullptr ? core->mModule.load() : nullptr;
                module != nullptr && chosenId >= MODULE_ITEM_BASE)
                module->Notify (control.moduleComponent, NOTIFY_MENU_ITEM_CHOSEN, 0, chosenId - MODULE_ITEM_BASE, 0, 0.0,
                                nullptr);
            return;
    }
}

void KXContextMenu::SetPresenterForTesting (Presenter presenter)
{
    // Passing an empty presenter brings the real menu back.
    PresenterForTesting() = std::move (presenter);
}

//==============================================================================
void KXComponent::DoContextPopupMenu (bool learnOnly, juce::Component* attachTo)
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::PopupMenu menu;
    KXContextMenu::MenuState state;
    if (! KXContextMenu::Build (*this, learnOnly, menu, state))
        return;

    juce::Logger::writeToLog ("Before popup");
    // A null target falls back to the control's own widget, which Build has already found to be
    // non-null.
    auto* target = attachTo != nullptr ? attachTo : widget;

    // The menu is asynchronous: the control may be gone when the choice arrives.
    juce::WeakReference<KXComponent> self (this);
    // The state is captured by value because the local one is gone once this method returns. A
    // control deleted in the meantime just means that nothing is carried out.
    auto onChosen = [self, state] (int chosenId) {
        if (auto* control = self.get())
            KXContextMenu::CarryOut (*control, chosenId, state);
        juce::Logger::writeToLog ("Exit popup");
    };

    // A presenter receives the finished menu and the same callback as the real one, so a test can
    // inspect the entries and make a choice without a menu on screen.
    if (auto& presenter = PresenterForTesting())
        presenter (menu, target, std::move (onChosen));
    else
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (target), std::move (onChosen));
}
