#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KXCore;
class AutoParameter;
class MemoryLoader;

/** The content component in which the module builds its panel. It loads the module data file, keeps the registry
    of the module's components and binds the automation parameters. Message thread unless noted. */
class KXContainer : public juce::Component
{
public:
    static constexpr int INITIAL_WIDTH = 700;
    static constexpr int INITIAL_HEIGHT = 450;

    explicit KXContainer (KXCore* core);
    ~KXContainer() override;

    //==============================================================================
    /** True when the module data file named by the catalog exists. */
    bool CodeRezFileExists();

    /** Loads the module data file named by the catalog. */
    bool LoadExistingCodeRezFile();

    /** Loads a module data file: resource tree, then the module library from memory; starts the module. */
    bool LoadCodeRezFile (const juce::String& path);

    /** Releases the module's resources, calls "FreeModule" and clears the core's module object. */
    void OnShutDown();

    //==============================================================================
    KXCore* mCore;

    /** The processor's placeholder automation parameters (owned by the processor), bound to controls by index. */
    juce::Array<AutoParameter*> mPlaceholderParameters;

    /** The loader of the module library; it goes with the container. */
    std::unique_ptr<MemoryLoader> mLoader;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXContainer)
};
