#pragma once

#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManager.h"
#include "gui/KXContainer.h"
#include "midi/ControlMappingManager.h"
#include "midi/MPEManager.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"
#include "support/CapturingLogger.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <memory>

/** A real instance with the project's module package and factory presets installed in a temporary home; restartable
    as a host restarts it. */
class PresetInstanceTest : public TempHome
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** A new instance in place of the current one; waits for its preset scan and the lists it brings. */
    void StartInstance();

    KXCore& Core() { return *processor->GetCore(); }
    PresetManager& Presets() { return *Core().GetPresetManager(); }
    PresetDB& Database() { return *PresetManager::presetDB; }
    KXComponent* Control (const char* name) { return Core().GetContainer()->GetKXComponentByName (name).get(); }
    MPEManager& MPE() { return *Core().GetMPEManager(); }
    ControlMappingManager& Mappings() { return *Core().GetControlMappingManager(); }

    /** The module's state block as it would be saved. */
    juce::MemoryBlock ModuleState();
    /** Sets a control's value as a user edit would. */
    void SetValue (const char* name, double value);
    /** The sound the four checks look at: gain, module state, the MPE assignments and the preset's mappings. */
    juce::String Sound();
    /** Adds the test sound: gain 0.3, an MPE assignment on "tone", a preset mapping of CC 20 on "sine". */
    void MakeSound();
    /** Whether a logged line contains `fragment`. */
    bool Logged (const juce::String& fragment) const { return log.Lines().joinIntoString ("\n").contains (fragment); }
    /** Delivers messages now, as the message loop would. */
    void Deliver();
    /** A record for a new user preset with its save path. */
    TPresetStruct NewRecord (const juce::String& category, const juce::String& name);

    std::unique_ptr<KxpluginAudioProcessor> processor;
    CapturingLogger log;
};
