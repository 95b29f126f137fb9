#pragma once

#include "core/PluginProcessor.h"
#include "core/interface/KXHost.h"
#include "core/interface/ModuleComponent.h"
#include "displays/KXLabel.h"
#include "support/CapturingLogger.h"
#include "support/InstanceFixture.h"

#include <memory>
#include <string>
#include <vector>

/** A module-side label record that writes down every callback the host makes, in order. */
class RecordingLabel : public ModuleLabel
{
public:
    explicit RecordingLabel (const char* recordName);

    void TextChanged (char* text) override;
    void OnEvent (int code, int a, int b, int c, double d, void* p) override;
    void MouseMoved (int x, int y, int modifiers) override;
    void LeftDoubleClick (int x, int y, int modifiers) override;

    /** "53 <text>" for a text change, "51 <code> <text>" for an event, "36 x y" for a move, "42 x y" for a double
        click. */
    std::vector<std::string> calls;
    /** Every text pointer the host handed over equals the record's own field. */
    bool pointersWereOwnField = true;
};

/** Presses Return in the label's open editor and waits until the editor has gone. */
void PressReturn (KXLabel& label);

/** A real plug-in instance without a module package, in a temporary home, with its host interface made, and labels
    created through that interface. */
class LabelTest : public InstanceFixture
{
protected:
    void SetUp() override;
    void TearDown() override;


    /** A label made by the host's create operation for a new record; the record lives until teardown. */
    KXHandle MakeLabel (const char* initialText, const char* recordName = "label");
    KXLabel& LabelOf (KXHandle handle);
    RecordingLabel& RecordOf (KXHandle handle);

    /** Opens the label's editor, types `text` over its content and presses Return. */
    void TypeAndCommit (KXHandle handle, const juce::String& text);

    static juce::MouseEvent MouseAt (juce::Component& c, juce::Point<int> position, juce::ModifierKeys mods,
                                     juce::Point<int> downPosition, bool dragged = false, int clicks = 1);

    CapturingLogger log;
    std::vector<std::unique_ptr<RecordingLabel>> records;
    std::vector<KXHandle> handles;
};
