// The LV2 instrument driven through its own entry points by a host of the test's making, which sends the atom
// messages that generic host editors send and JUCE's LV2 hosting does not (patch:Get).

#include "ModuleDefaults.h"
#include "PackagedHome.h"
#include "support/AllocationCounter.h"

#include <juce_core/juce_core.h>

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace
{
constexpr double RATE = 48000.0;
constexpr int BLOCK = 512;
/** Room for a patch:Set of every parameter and more, as the bundle asks of its atom ports. */
constexpr size_t SEQUENCE_BYTES = 65536;

/** The URID map a host gives its plug-ins; the plug-in maps from its own threads too. */
class UridMap
{
public:
    LV2_URID Map (const char* uri)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto found = ids.find (uri);
        if (found != ids.end())
            return found->second;
        uris.push_back (uri);
        return ids[uri] = (LV2_URID) uris.size();
    }

    std::string Unmap (LV2_URID id)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return id > 0 && id <= uris.size() ? uris[id - 1] : std::string();
    }

    LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle self, const char* uri) {
                              return static_cast<UridMap*> (self)->Map (uri);
                          } };

private:
    std::mutex mutex;
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

/** Each port's index in the bundle's dsp.ttl by its symbol, and each parameter's property by its label. */
struct BundleDescription
{
    std::map<juce::String, uint32_t> ports;
    std::map<juce::String, juce::String> properties;
};

BundleDescription ReadBundle (const juce::File& dspTtl)
{
    BundleDescription description;
    juce::StringArray lines;
    lines.addLines (dspTtl.loadFileAsString());
    juce::String parameter;
    std::optional<uint32_t> index;
    juce::String symbol;
    for (const auto& raw : lines)
    {
        const auto line = raw.trim();
        const auto quoted = line.fromFirstOccurrenceOf ("\"", false, false).upToLastOccurrenceOf ("\"", false, false);
        if (line.startsWith ("plug:"))
            parameter = line.fromFirstOccurrenceOf ("plug:", false, false);
        else if (line.startsWith ("rdfs:label \"") && parameter.isNotEmpty())
            description.properties[quoted] = juce::String (PLINKETT_LV2_URI) + ":" + parameter;
        else if (line.startsWith ("lv2:index "))
            index = (uint32_t) line.fromFirstOccurrenceOf (" ", false, false).getIntValue();
        else if (line.startsWith ("lv2:symbol \""))
            symbol = quoted;
        if (line.startsWith ("]") || line.startsWith ("<"))
        {
            if (index.has_value() && symbol.isNotEmpty())
                description.ports[symbol] = *index;
            index.reset();
            symbol.clear();
        }
        if (line.startsWith ("<") || line.startsWith ("lv2:port"))
            parameter.clear();
    }
    return description;
}

/** One instance of the bundle's plug-in, made and run as an LV2 host does, with the features the bundle requires. */
class DirectLv2Host
{
public:
    /** The properties a block's output set, by URI, in their order. */
    using PatchSets = std::vector<std::pair<std::string, float>>;

    explicit DirectLv2Host (const juce::File& bundle) : description (ReadBundle (bundle.getChildFile ("dsp.ttl")))
    {
        for (const auto& file : bundle.findChildFiles (juce::File::findFiles, false, "*.so"))
            library = dlopen (file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        const auto entry = reinterpret_cast<LV2_Descriptor_Function> (dlsym (library, "lv2_descriptor"));
        descriptor = entry != nullptr ? entry (0) : nullptr;
        if (descriptor == nullptr || std::string (descriptor->URI) != PLINKETT_LV2_URI)
            return;

        maxBlock = BLOCK;
        options[0] = { LV2_OPTIONS_INSTANCE, 0, uris.Map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
                       uris.Map (LV2_ATOM__Int), &maxBlock };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
        const LV2_Feature map { LV2_URID__map, &uris.feature };
        const LV2_Feature bounded { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
        const LV2_Feature* features[] = { &map, &bounded, &optionsFeature, nullptr };
        const auto path = bundle.getFullPathName() + "/";
        handle = descriptor->instantiate (descriptor, RATE, path.toRawUTF8(), features);
        if (handle == nullptr)
            return;

        const auto connect = [this] (const char* symbol, void* data) {
            const auto found = description.ports.find (symbol);
            if (found != description.ports.end())
                descriptor->connect_port (handle, found->second, data);
        };
        connect ("audio_out_1", left.data());
        connect ("audio_out_2", right.data());
        connect ("in", input.data());
        connect ("out", output.data());
        connect ("latency", &latency);
        connect ("freeWheeling", &freeWheeling);
        connect ("enabled", &enabled);
        lv2_atom_forge_init (&forge, &uris.feature);
        descriptor->activate (handle);
    }

    ~DirectLv2Host()
    {
        if (handle != nullptr)
        {
            descriptor->deactivate (handle);
            descriptor->cleanup (handle);
        }
        if (library != nullptr)
            dlclose (library);
    }

    bool IsRunning() const { return handle != nullptr; }

    /** The URI of the parameter the bundle labels so; empty when there is none. */
    std::string Property (const juce::String& label) const
    {
        const auto found = description.properties.find (label);
        return found != description.properties.end() ? found->second.toStdString() : std::string();
    }

    /** One message for the next block's input: a patch:Get, or a patch:Set with a value. `property` empty for none;
        `subject` empty for none. */
    struct Message
    {
        bool get = true;
        std::string property;
        float value = 0.0f;
        std::string subject;
    };

    /** Runs one block with `messages` on the input; the output's patch:Sets. `heapCalls` counts what the block
        called into the heap on this thread. */
    PatchSets Run (const std::vector<Message>& messages, long* heapCalls = nullptr)
    {
        WriteInput (messages);
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (output.data());
        out->atom.type = 0;
        out->atom.size = (uint32_t) (output.size() * sizeof (output[0]) - sizeof (LV2_Atom));
        {
            const ScopedAllocationCount heap;
            descriptor->run (handle, BLOCK);
            if (heapCalls != nullptr)
                *heapCalls = heap.Count();
        }
        return ReadOutput();
    }

private:
    void WriteInput (const std::vector<Message>& messages)
    {
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (input.data()), input.size() * sizeof (input[0]));
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        for (const auto& message : messages)
        {
            lv2_atom_forge_frame_time (&forge, 0);
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_object (&forge, &object, 0, uris.Map (message.get ? LV2_PATCH__Get : LV2_PATCH__Set));
            if (! message.subject.empty())
            {
                lv2_atom_forge_key (&forge, uris.Map (LV2_PATCH__subject));
                lv2_atom_forge_urid (&forge, uris.Map (message.subject.c_str()));
            }
            if (! message.property.empty())
            {
                lv2_atom_forge_key (&forge, uris.Map (LV2_PATCH__property));
                lv2_atom_forge_urid (&forge, uris.Map (message.property.c_str()));
            }
            if (! message.get)
            {
                lv2_atom_forge_key (&forge, uris.Map (LV2_PATCH__value));
                lv2_atom_forge_float (&forge, message.value);
            }
            lv2_atom_forge_pop (&forge, &object);
        }
        lv2_atom_forge_pop (&forge, &sequence);
    }

    PatchSets ReadOutput()
    {
        PatchSets sets;
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (output.data());
        if (sequence->atom.type != uris.Map (LV2_ATOM__Sequence))
            return sets;
        LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
        {
            if (event->body.type != uris.Map (LV2_ATOM__Object))
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != uris.Map (LV2_PATCH__Set))
                continue;
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (object, uris.Map (LV2_PATCH__property), &property, uris.Map (LV2_PATCH__value), &value,
                                 0);
            if (property != nullptr && property->type == uris.Map (LV2_ATOM__URID) && value != nullptr
                && value->type == uris.Map (LV2_ATOM__Float))
                sets.emplace_back (uris.Unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body),
                                   reinterpret_cast<const LV2_Atom_Float*> (value)->body);
        }
        return sets;
    }

    UridMap uris;
    const BundleDescription description;
    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    int32_t maxBlock = BLOCK;
    LV2_Options_Option options[2] {};
    LV2_Atom_Forge forge {};
    // 64-bit words: atoms are 8-byte aligned.
    std::vector<uint64_t> input = std::vector<uint64_t> (SEQUENCE_BYTES / 8);
    std::vector<uint64_t> output = std::vector<uint64_t> (SEQUENCE_BYTES / 8);
    std::vector<float> left = std::vector<float> (BLOCK), right = std::vector<float> (BLOCK);
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
};

/** A fresh home with the module package the build made where the plug-in looks for it. */
class Lv2Patch : public PackagedHome
{
protected:
    Lv2Patch() : PackagedHome ("lv2-patch-home") {}

    /** The value each output patch:Set gave, by property; a property set twice fails the test. */
    static std::map<std::string, float> Values (const DirectLv2Host::PatchSets& sets)
    {
        std::map<std::string, float> values;
        for (const auto& [property, value] : sets)
            EXPECT_TRUE (values.emplace (property, value).second) << property << " set twice in one block";
        return values;
    }

};
} // namespace

/** A generic host editor opens and asks for every property: the block answers with a patch:Set of each of the
    instance's parameters, at the values the instance holds (the module's defaults, and a value the host set before),
    without a call into the heap on the audio thread. Asked for one property, it answers that one. Without a question,
    or asked about another subject or an unknown property, it says nothing. */
TEST_F (Lv2Patch, APatchGetIsAnsweredWithTheValuesTheInstanceHolds)
{
    DirectLv2Host host (juce::File (PLINKETT_LV2_BUNDLE));
    ASSERT_TRUE (host.IsRunning());
    const auto gain = host.Property ("Gain");
    const auto tone = host.Property ("Tone");
    ASSERT_FALSE (gain.empty() || tone.empty()) << "the bundle labels its parameters";

    for (int block = 0; block < 4; ++block)
        EXPECT_TRUE (host.Run ({}).empty()) << "nothing changed, nothing asked";
    EXPECT_TRUE (host.Run ({ { true, {}, 0.0f, "urn:another:subject" } }).empty());
    EXPECT_TRUE (host.Run ({ { true, "urn:no:such:property" } }).empty());

    long heapCalls = -1;
    auto values = Values (host.Run ({ { true } }, &heapCalls));
    EXPECT_EQ (heapCalls, 0) << "the audio thread called into the heap";
    EXPECT_EQ (values.size(), 512u) << "every parameter";
    for (const auto& declared : MODULE_DEFAULTS)
    {
        const auto property = host.Property (declared.title);
        ASSERT_EQ (values.count (property), 1u) << declared.title;
        EXPECT_NEAR (values[property], declared.normalized, 1.0e-6) << declared.title;
    }

    // A value the host set itself is the instance's: asked again, it answers with it.
    EXPECT_TRUE (host.Run ({ { false, gain, 0.5f } }).empty()) << "the host's own value is not echoed";
    values = Values (host.Run ({ { true, gain } }, &heapCalls));
    EXPECT_EQ (heapCalls, 0);
    EXPECT_EQ (values, (std::map<std::string, float> { { gain, 0.5f } }));
    values = Values (host.Run ({ { true, tone }, { true, gain } }));
    EXPECT_EQ (values.size(), 2u);
    EXPECT_NEAR (values[tone], 0.7, 1.0e-6);
    EXPECT_EQ (values[gain], 0.5f);
}
