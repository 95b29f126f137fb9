/*
 * Shows a gain knob on the host's panel and keeps its value in one atomic float. The host's
 * ValueChanged() and the typed values of TakeTypedValue() both write that float, and the voices
 * read it. For MPE the record offers an array of values per channel, which GetGainForChannel()
 * combines with the plain gain for one voice. TakeMPEValues() boils the same array down to one
 * level that the host can ask for.
 */
#include "PanelKnobs.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr int KNOB_SIZE = 64;
constexpr int GAIN_X = 24;
constexpr int GAIN_Y = 24;

void CopyName (char (&field)[ModuleComponent::NAME_BYTES], const char* text)
{
    std::strncpy (field, text, ModuleComponent::NAME_BYTES - 1);
    // strncpy adds no terminator when the text fills the field, so the last byte is set here and a
    // longer name is cut.
    field[ModuleComponent::NAME_BYTES - 1] = 0;
}
} // namespace

PanelKnobs::KnobRecord::KnobRecord (const char* recordName, const char* recordDisplayName, std::atomic<float>& t)
    : target (t)
{
    CopyName (name, recordName);
    CopyName (displayName, recordDisplayName);
    mpeAssigned = 1;
    // Points at this record's own array, the one GetGainForChannel() and TakeMPEValues() read, so
    // the record must stay at its address.
    mpeValues = channelValues.data();
}

void PanelKnobs::KnobRecord::ValueChanged (int, bool, bool, double value)
{
    target = (float) value;
}

PanelKnobs::PanelKnobs (KXHost& h)
    : host (h)
{
}

PanelKnobs::~PanelKnobs()
{
    // The host must not call a record of a module that has gone.
    if (gainHandle != 0)
        host.ModuleComponent_FreeComponent (gainHandle);
}

void PanelKnobs::Create()
{
    if (gainHandle != 0)
        return;

    gainHandle = host.ModuleKnob_CreateKnobGUIObject (&gainRecord, GAIN_MINIMUM, GAIN_MAXIMUM, GAIN_DEFAULT);
    // The handle stays 0 on failure, so a later call tries again; the gain still works at its
    // default.
    if (gainHandle == 0)
        return;
    host.ModuleComponent_SetSize (gainHandle, KNOB_SIZE, KNOB_SIZE);
    host.ModuleComponent_SetPosition (gainHandle, GAIN_X, GAIN_Y);
    host.ModuleComponent_SetControllerID (gainHandle, GAIN_AUTOMATION_INDEX);
}

const char* PanelKnobs::ValueText (const ModuleComponent* record)
{
    if (record != &gainRecord)
        return nullptr;
    std::snprintf (valueText.data(), valueText.size(), "%.2f", (double) gain.load());
    return valueText.data();
}

bool PanelKnobs::TakeTypedValue (const ModuleComponent* record, double value)
{
    if (record != &gainRecord)
        return false;
    // A typed 5 becomes 4 and a typed -1 becomes 0.
    const double limited = value < GAIN_MINIMUM ? GAIN_MINIMUM : (value > GAIN_MAXIMUM ? GAIN_MAXIMUM : value);
    gain = (float) limited;
    // The gain is already taken, so typing works even without a knob on the panel.
    if (gainHandle != 0)
        host.ModuleComponent_UpdateGUIValue (gainHandle, limited, true);
    return true;
}

float PanelKnobs::GetGainForChannel (int channel) const
{
    const double base = gain.load (std::memory_order_relaxed);
    // A channel outside 0..15 has no entry in channelValues, so it gets the plain gain, as does a
    // knob without an assignment.
    if (! gainRecord.hasMPEAssignment.load (std::memory_order_relaxed) || channel < 0
        || channel >= ModuleComponent::MPE_CHANNELS)
        return (float) base;

    const auto& record = gainRecord;
    const double value = record.channelValues[(size_t) channel];
    const double range = GAIN_MAXIMUM - GAIN_MINIMUM;
    const double absolute = record.mpeMinimum + (record.mpeMaximum - record.mpeMinimum) * value;
    const double moved = record.mpeRelativeMode != 0 ? GAIN_MINIMUM + absolute * range
                                                     : base + record.mpeAmount * value * range;
    return (float) (moved < GAIN_MINIMUM ? GAIN_MINIMUM : (moved > GAIN_MAXIMUM ? GAIN_MAXIMUM : moved));
}

void PanelKnobs::TakeMPEValues()
{
    for (auto& flag : gainRecord.mpeChannelFlags)
        flag = 0;
    // The strongest channel stands for the knob in the host's MPE table.
    double strongest = 0.0;
    // Compares sizes but keeps the sign: 0.3 and -0.8 give -0.8. On a tie the lower channel stays.
    for (const double value : gainRecord.channelValues)
        if ((value < 0.0 ? -value : value) > (strongest < 0.0 ? -strongest : strongest))
            strongest = value;
    gainRecord.mpeLevel.store (strongest, std::memory_order_relaxed);
}
