// The LV2 bundle's description as the build wrote it: what an LV2 host reads before it makes an instance.

#include "ModuleDefaults.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <map>

namespace
{
/** Each parameter's label in the bundle's dsp.ttl, with its lv2:default; empty when the file cannot be read. */
std::map<juce::String, juce::String> ParameterDefaults (const juce::File& dspTtl)
{
    std::map<juce::String, juce::String> defaults;
    juce::StringArray blocks;
    blocks.addTokens (dspTtl.loadFileAsString(), "\n", {});
    juce::String label;
    for (const auto& raw : blocks)
    {
        const auto line = raw.trim();
        if (line.startsWith ("plug:"))
            label = {};
        else if (line.startsWith ("rdfs:label \""))
            label = line.fromFirstOccurrenceOf ("\"", false, false).upToLastOccurrenceOf ("\"", false, false);
        else if (line.startsWith ("lv2:default ") && label.isNotEmpty())
            defaults.emplace (label, line.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ;", false,
                                                                                                          false));
    }
    return defaults;
}
} // namespace

/** The default an LV2 host reads for each bound parameter (a reset to default sets it) is the one the module
    declares: the gain knob's 1.0 of 0..4 among them. */
TEST (Lv2Manifest, EveryBoundParameterGivesTheHostTheDefaultTheModuleDeclares)
{
    const auto dspTtl = juce::File (PLINKETT_LV2_BUNDLE).getChildFile ("dsp.ttl");
    ASSERT_TRUE (dspTtl.existsAsFile()) << dspTtl.getFullPathName();
    const auto defaults = ParameterDefaults (dspTtl);
    for (const auto& c : MODULE_DEFAULTS)
    {
        SCOPED_TRACE (c.title);
        const auto found = defaults.find (c.title);
        ASSERT_NE (found, defaults.end()) << "no parameter of that label";
        EXPECT_NEAR (found->second.getDoubleValue(), c.normalized, 1.0e-6) << found->second;
    }
}
