// Readers of outside bytes must stay linear in their input: each is timed at two sizes beside JUCE's own reader
// of the same bytes, so the ratio of the two sizes shows the growth (2 for linear, 4 for quadratic).

#include "core/base/BoundedValueTreeReader.h"
#include "prefs/SettingsXmlCheck.h"

#include <benchmark/benchmark.h>

namespace
{
/** A tree of `count` children whose types are all different, as a catalog cache names its items. Each run takes
    new names that sort after every earlier run's, so the names JUCE's pool still holds cost both readers alike. */
juce::MemoryBlock DistinctNames (int count)
{
    static int run = 100000;
    const auto prefix = "n" + juce::String (run++) + "_";
    juce::ValueTree root ("root");
    for (int i = 0; i < count; ++i)
        root.appendChild (juce::ValueTree (prefix + juce::String (count - i)), nullptr);
    juce::MemoryOutputStream out;
    root.writeToStream (out);
    return out.getMemoryBlock();
}

void BM_ValueTree_DistinctNamesJuce (benchmark::State& st)
{
    for (auto _ : st)
    {
        st.PauseTiming();
        const auto bytes = DistinctNames ((int) st.range (0));
        st.ResumeTiming();
        benchmark::DoNotOptimize (juce::ValueTree::readFromData (bytes.getData(), bytes.getSize()));
    }
}

void BM_ValueTree_DistinctNamesBounded (benchmark::State& st)
{
    for (auto _ : st)
    {
        st.PauseTiming();
        const auto bytes = DistinctNames ((int) st.range (0));
        st.ResumeTiming();
        juce::ValueTree tree;
        juce::String error;
        benchmark::DoNotOptimize (BoundedValueTreeReader::Read (bytes.getData(), bytes.getSize(), tree, error));
    }
}

void BM_SettingsXml_Check (benchmark::State& st)
{
    juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n");
    for (int i = 0; i < (int) st.range (0); ++i)
        text << "  <VALUE name=\"key" << i << "\" val=\"value &amp; more " << i << "\"/>\n";
    text << "</PROPERTIES>\n";
    for (auto _ : st)
    {
        juce::String problem;
        benchmark::DoNotOptimize (SettingsXmlCheck::IsSafe (text.toRawUTF8(), text.getNumBytesAsUTF8(), "PROPERTIES",
                                                            problem));
    }
    st.SetBytesProcessed ((int64_t) st.iterations() * (int64_t) text.getNumBytesAsUTF8());
}
} // namespace

BENCHMARK (BM_ValueTree_DistinctNamesJuce)->Arg (20000)->Arg (40000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ValueTree_DistinctNamesBounded)->Arg (20000)->Arg (40000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SettingsXml_Check)->Arg (1000)->Arg (4000);
