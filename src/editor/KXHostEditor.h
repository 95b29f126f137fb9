#pragma once

#include "core/operations/EditorOperations.h"

class KXCore;

/** The host interface's services that the editor gives: about box, zoom, toolbar placement, drop extensions, boxes,
    menus and file choosers. */
class KXHostEditor final : public EditorOperations
{
public:
    /** `core` may be null: then every operation does nothing (getters answer their defaults). */
    explicit KXHostEditor (KXCore* core) : owner (core) {}

    void KXModule_ShowAbout() override;
    void KXModule_ShowMessageBox (MessageBoxType type, const char* title, const char* message) override;
    void KXModule_ZoomToComponent (KXHandle h, double zoom) override;
    void KXModule_MoveToToolbar (KXHandle h, bool onToolbar) override;
    int KXModule_ShowDropDownMenu (const char** items, int count, int selected, long h) override;
    void KXModule_ShowQuestionBox (const char* key, const char* title, const char* message) override;
    bool KXModule_ShowOpenFileDialog (const char* title, const char* initialPath, const char* patterns,
                                      char* result) override;
    bool KXModule_ShowSaveFileDialog (const char* title, const char* initialPath, const char* patterns,
                                      char* result) override;
    void KXModule_GetTextDialog (const char* key, MessageBoxType type, const char* title, const char* message,
                                 const char* initialText) override;
    void KXModule_RegisterDropFileExtension (const char* extension) override;

private:
    KXCore* const owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXHostEditor)
};
