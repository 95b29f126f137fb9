#pragma once

#include "TempHome.h"

#include "core/KXCore.h"
#include "core/PluginProcessor.h"

#include <memory>

/** Peak of channel 0 over blocks 4 to 7 (512 samples at 48 kHz) after a note-on of A4 at the start of block 0. */
float PeakOfNote (juce::AudioProcessor& processor);

class KXContainer;
class KXHost;
class KXModule;

/** A real plug-in instance in a temporary home, made as a host makes it, optionally with its host interface and a
    test's module object standing in for the module library. A test's module object is taken off the core before the
    instance goes, so the processor's teardown never calls it; a module the instance loaded from its package goes
    through the real teardown, which frees it and its panel. */
class InstanceFixture : public TempHome
{
protected:
    void TearDown() override;

    /** Makes the instance and waits for its start-up's preset scan. With `interfaceLevel` above 0 the host interface
        is made for that level; with `module` set the core holds it as its loaded module. */
    void StartInstance (KXModule* module = nullptr, int interfaceLevel = 0);
    /** Installs the built module package in the home, makes the instance with it and waits for its start-up's
        preset scan; a fatal failure when the module does not load. */
    void StartPackagedInstance();
    /** Takes a test's module object off the core and deletes the instance; safe to call twice. */
    void StopInstance();

    KXCore& Core() const { return *processor->GetCore(); }
    KXHost& Host() const { return *processor->GetCore()->GetHost(); }
    KXContainer& Container() const { return *processor->GetCore()->GetContainer(); }

    std::unique_ptr<KxpluginAudioProcessor> processor;

private:
    /** The module the instance loaded from its package, when it did. */
    KXModule* loadedModule = nullptr;
};
