/*
 * Remembers the latest state of each global mapping changed here and lays those changes over a
 * packed set of mappings. A mapping is known by a key of control name, source kind and source
 * bytes. KeyOf makes it from a record and KeyOfChild from a packed child; the two must agree byte
 * for byte, or an edit would miss its entry. Record fills `edits` in order of first change, with
 * `byKey` holding indices into it, so both must be cleared together. Merge reads them and leaves
 * them as they are.
 */
#include "midi/GlobalMappingEdits.h"

#include "core/base/CheckedNumber.h"

#include <cstring>
#include <string_view>

namespace
{
/** About what one mapping takes in the format: its names, values and a short message. */
constexpr size_t BYTES_PER_MAPPING = 160;

std::string MakeKey (std::string_view name, int type, const void* source, size_t numBytes)
{
    // Names hold no zero byte in the format, so the name ends where the zero is.
    std::string key (name);
    key.push_back ('\0');
    // The kind has a fixed width and the source runs to the end, so different parts cannot give
    // the same key. "Cutoff" with a key code takes 6 + 1 + 4 + 4 = 15 bytes where an int has four.
    key.append (reinterpret_cast<const char*> (&type), sizeof (type));
    if (numBytes > 0)
        key.append (static_cast<const char*> (source), numBytes);
    return key;
}

// Preset mappings and those without a kind are passed over, so a mapping turned from global to
// preset looks to Record like a removal.
bool IsRecorded (const CorvaneMapping::MapData* data)
{
    return data != nullptr && data->isGlobal && data->controlType != MAP_TYPE_NONE;
}

/** The key of a packed child, from its properties as a read of it would take them (the last of a name holds). */
std::string KeyOfChild (const PackedChildren::Value* properties, int numProperties)
{
    const PackedChildren::Value *name = nullptr, *type = nullptr, *data = nullptr, *keycode = nullptr,
                                *perform = nullptr;
    for (int i = 0; i < numProperties; ++i)
    {
        const auto& property = properties[i];
        if (property.name == "controlName")             name = &property;
        else if (property.name == "controlType")        type = &property;
        else if (property.name == "data")               data = &property;
        else if (property.name == "keycode")            keycode = &property;
        else if (property.name == "perfControllerName") perform = &property;
    }
    // An absent property counts as empty text, and one stored as another kind is turned into text
    // first.
    const auto text = [] (const PackedChildren::Value* value) -> std::string {
        if (value == nullptr)
            return {};
        if (value->IsText())
            return std::string (value->Text());
        return CheckedNumber::TextOf (value->ToVar()).toStdString();
    };
    const auto whole = [] (const PackedChildren::Value* value, int fallback) {
        if (value == nullptr)
            return fallback;
        return value->IsInt() ? value->Int() : CheckedNumber::FromVar (value->ToVar(), fallback);
    };

    const int kind = whole (type, (int) MAP_TYPE_NONE);
    const auto controlName = text (name);
    if (kind == MAP_TYPE_MIDI)
    {
        // As a read makes the source: the bytes of one whole admitted message, or no message.
        juce::MidiMessage source;
        // The size is capped at the largest int before the cast, as a larger one could turn
        // negative. Data that makes no admitted message falls through to a key without a source,
        // the same key KeyOf gives a MIDI record without a message.
        if (data != nullptr && data->IsBinary()
            && MappingSources::MakeSourceMessage (data->payload, (int) juce::jmin (data->size, (size_t) 0x7fffffff),
                                                  0.0, true, source))
            return MakeKey (controlName, kind, source.getRawData(), (size_t) source.getRawDataSize());
        return MakeKey (controlName, kind, nullptr, 0);
    }
    if (kind == MAP_TYPE_KEYBOARD)
    {
        // Held as an int so that its bytes equal those KeyOf takes from `keycode`.
        const int code = whole (keycode, 0);
        return MakeKey (controlName, kind, &code, sizeof (code));
    }
    if (kind == MAP_TYPE_PERFORM)
    {
        const auto performer = text (perform);
        return MakeKey (controlName, kind, performer.data(), performer.size());
    }
    return MakeKey (controlName, kind, nullptr, 0);
}
} // namespace

std::string GlobalMappingEdits::KeyOf (const CorvaneMapping::MapData& data)
{
    // The view points into the record's own string; MakeKey copies the text, so the key outlives
    // the record.
    const std::string_view name (data.controlName.toRawUTF8());
    switch (data.controlType)
    {
        case MAP_TYPE_MIDI:
            if (data.message != nullptr)
                return MakeKey (name, data.controlType, data.message->getRawData(),
                                (size_t) data.message->getRawDataSize());
            break;
        case MAP_TYPE_KEYBOARD:
            return MakeKey (name, data.controlType, &data.keycode, sizeof (data.keycode));
        case MAP_TYPE_PERFORM:
        {
            const std::string_view performer (data.perfControllerName.toRawUTF8());
            return MakeKey (name, data.controlType, performer.data(), performer.size());
        }
        default:
            break;
    }
    return MakeKey (name, data.controlType, nullptr, 0);
}

// A null `before` stands for a new mapping and a null `after` for a deleted one. Moving "Cutoff"
// from controller 7 to controller 11 marks the first key removed and stores the second; changing
// only its range keeps the key and replaces the stored record.
void GlobalMappingEdits::Record (const CorvaneMapping::MapData* before, const CorvaneMapping::MapData* after)
{
    const auto set = [this] (std::string key, bool removed, const CorvaneMapping::MapData* mapping) {
        auto found = byKey.find (key);
        if (found == byKey.end())
        {
            // The index is the size before the push, which is where the new edit lands. The key is
            // copied here and moved on the next line; the other order would index an empty key.
            found = byKey.emplace (key, edits.size()).first;
            edits.push_back ({ std::move (key), false, {} });
        }
        auto& edit = edits[found->second];
        // A later change overwrites the earlier one. A removal stays as an entry, because Merge
        // needs it to drop the mapping from the file's set.
        edit.removed = removed;
        // A removal comes with a null `mapping`, which this choice never follows.
        edit.mapping = removed ? CorvaneMapping::MapData() : *mapping;
    };

    std::string afterKey;
    if (IsRecorded (after))
        afterKey = KeyOf (*after);
    // A real key always holds at least the zero and the kind, so an empty `afterKey` differs from
    // each one and the old mapping is marked removed.
    if (IsRecorded (before))
        if (auto beforeKey = KeyOf (*before); beforeKey != afterKey)
            set (std::move (beforeKey), true, nullptr);
    if (! afterKey.empty())
        set (std::move (afterKey), false, after);
}

void GlobalMappingEdits::Clear()
{
    edits.clear();
    byKey.clear();
}

juce::MemoryBlock GlobalMappingEdits::Merge (const PackedChildren* file) const
{
    // A size estimate: a file of 1000 bytes and two edits give 1000 + 320 = 1320.
    PackedChildren::Writer out ((file != nullptr ? file->Size() : 0) + edits.size() * BYTES_PER_MAPPING);
    std::vector<bool> written (edits.size(), false);
    juce::int64 index = 0;
    // Shares `index` with the copying branch below, so the children written are numbered without
    // gaps.
    const auto writeEdit = [&out, &index] (const Edit& edit) {
        const auto* message = edit.mapping.message.get();
        // A length of -1 says there is no message, and the child then gets no "data" property.
        WriteMappingChild (out, index++, edit.mapping, message != nullptr ? message->getRawData() : nullptr,
                           message != nullptr ? message->getRawDataSize() : -1);
    };

    // The file's order is kept, with a changed mapping written in its old place. From A, B, C with
    // B removed and D added come A, C, D with indices 0, 1, 2.
    if (file != nullptr)
        file->ForEachChild ([&] (const PackedChildren::Value* properties, int numProperties) {
            const auto found = byKey.find (KeyOfChild (properties, numProperties));
            if (found == byKey.end())
            {
                // Another instance's mapping, or one this instance never changed: as the file has it.
                out.BeginChild ("c_", index++, numProperties);
                for (int i = 0; i < numProperties; ++i)
                    out.Copy (properties[i]);
                out.EndChild();
                return;
            }
            // A key the file holds twice is written once.
            if (written[found->second])
                return;
            written[found->second] = true;
            if (! edits[found->second].removed)
                writeEdit (edits[found->second]);
        });
    // What is left has no entry in the file; it follows in the order the edits were first made,
    // and with no file this writes everything.
    for (size_t i = 0; i < edits.size(); ++i)
        if (! written[i] && ! edits[i].removed)
            writeEdit (edits[i]);

    juce::ValueTree tree ("mappings");
    // With nothing to write, the result is a bare "mappings" tree without packed children.
    if (index > 0)
        PackedChildren::Attach (tree, out.Finish());
    juce::MemoryOutputStream bytes;
    PackedChildren::WriteTree (tree, bytes);
    return bytes.getMemoryBlock();
}

// The message bytes come as arguments and `fields.message` is not looked at, so the caller must
// pass them even when the record holds a message.
void WriteMappingChild (PackedChildren::Writer& out, juce::int64 index, const CorvaneMapping::MapData& fields,
                        const juce::uint8* bytes, int numBytes)
{
    // The properties of the trees a save always wrote, in the same order, of the same kinds.
    const bool extra = fields.controlType == MAP_TYPE_PERFORM || fields.controlType == MAP_TYPE_KEYBOARD
                       || (fields.controlType == MAP_TYPE_MIDI && numBytes >= 0);
    // The count goes in ahead of the properties and must equal the number written below: six for
    // each mapping, and a seventh for the source. The conditions behind `extra` and the branches
    // at the end must therefore change together.
    out.BeginChild ("c_", index, extra ? 7 : 6);
    out.Text ("controlName", fields.controlName);
    out.Double ("controller_min", fields.min);
    out.Double ("controller_max", fields.max);
    out.Int ("controlType", fields.controlType);
    out.Double ("curve", fields.curve);
    out.Bool ("isGlobal", fields.isGlobal);
    if (fields.controlType == MAP_TYPE_PERFORM)
        out.Text ("perfControllerName", fields.perfControllerName);
    else if (fields.controlType == MAP_TYPE_KEYBOARD)
        out.Int ("keycode", fields.keycode);
    else if (fields.controlType == MAP_TYPE_MIDI && numBytes >= 0)
        out.Binary ("data", bytes, (size_t) numBytes);
    out.EndChild();
}
