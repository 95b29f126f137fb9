#pragma once

#include "core/interface/KXHost.h"

#include <memory>

/** The host operations of the services the editor gives (about box, zoom, toolbar, drop extensions, boxes, menus, file
    choosers). `KXHostImpl` forwards the module's calls here, unchanged; `KXHostEditor` (editor/) carries them out. */
class EditorOperations
{
public:
    virtual ~EditorOperations() = default;

    virtual void KXModule_ShowAbout() = 0;
    virtual void KXModule_ShowMessageBox (MessageBoxType type, const char* title, const char* message) = 0;
    virtual void KXModule_ZoomToComponent (KXHandle h, double zoom) = 0;
    virtual void KXModule_MoveToToolbar (KXHandle h, bool onToolbar) = 0;
    virtual int KXModule_ShowDropDownMenu (const char** items, int count, int selected, long h) = 0;
    virtual void KXModule_ShowQuestionBox (const char* key, const char* title, const char* message) = 0;
    virtual bool KXModule_ShowOpenFileDialog (const char* title, const char* initialPath, const char* patterns,
                                              char* result) = 0;
    virtual bool KXModule_ShowSaveFileDialog (const char* title, const char* initialPath, const char* patterns,
                                              char* result) = 0;
    virtual void KXModule_GetTextDialog (const char* key, MessageBoxType type, const char* title, const char* message,
                                         const char* initialText) = 0;
    virtual void KXModule_RegisterDropFileExtension (const char* extension) = 0;
};

/** Makes the editor operations for `host`, which outlives them. Defined in editor/. */
std::unique_ptr<EditorOperations> MakeEditorOperations (KXHost& host);
