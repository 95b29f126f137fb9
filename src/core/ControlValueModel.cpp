#include "core/ControlValueModel.h"

#include <algorithm>
#include <cmath>

void ControlValueModel::SetRange (double newMinimum, double newMaximum, double newInterval, double newSkew,
                                  bool symmetricSkew, Mapping newMapping)
{
    minimum.store (newMinimum);
    maximum.store (std::max (newMinimum, newMaximum));
    interval.store (newInterval > 0.0 ? newInterval : 0.0);
    skew.store (newSkew > 0.0 && std::isfinite (newSkew) ? newSkew : 1.0);
    symmetric.store (symmetricSkew);
    mapping.store (newMapping);
}

void ControlValueModel::CopyUnitsFrom (const ControlValueModel& other)
{
    minimum.store (other.minimum.load());
    maximum.store (other.maximum.load());
    interval.store (other.interval.load());
    skew.store (other.skew.load());
    symmetric.store (other.symmetric.load());
    mapping.store (other.mapping.load());
    kind.store (other.kind.load());
}

double ControlValueModel::ToValue (double normalized) const
{
    const double n = std::isfinite (normalized) ? std::clamp (normalized, 0.0, 1.0) : 0.0;
    const double low = minimum.load(), span = maximum.load() - low;

    switch (mapping.load())
    {
        case Mapping::binary:  return n < 0.5 ? 0.0 : 1.0;
        case Mapping::stepped: return std::nearbyint (low + span * n);
        case Mapping::continuous: break;
    }

    const double shape = skew.load();
    double value = symmetric.load() || shape == 1.0 || n <= 0.0 ? low + span * n
                                                                : low + span * std::exp (std::log (n) / shape);
    const double step = interval.load();
    if (step > 0.0)
        value = std::clamp (low + step * std::nearbyint ((value - low) / step), low, low + span);
    return value;
}

double ControlValueModel::Constrain (double value) const
{
    const double low = minimum.load(), high = maximum.load();
    if (! std::isfinite (value))
        return low;

    switch (mapping.load())
    {
        case Mapping::binary:  return value < 0.5 ? 0.0 : 1.0;
        case Mapping::stepped: return std::clamp (std::nearbyint (value), low, high);
        case Mapping::continuous: break;
    }

    value = std::clamp (value, low, high);
    const double step = interval.load();
    if (step > 0.0)
        value = std::clamp (low + step * std::nearbyint ((value - low) / step), low, high);
    return value;
}

double ControlValueModel::ToNormalized (double value) const
{
    const double low = minimum.load(), span = maximum.load() - low;
    if (! std::isfinite (value))
        return 0.0;

    switch (mapping.load())
    {
        case Mapping::binary:  return value < 0.5 ? 0.0 : 1.0;
        case Mapping::stepped: return value < low || ! (span > 0.0) ? 0.0 : std::min (1.0, (value - low) / span);
        case Mapping::continuous: break;
    }

    if (! (span > 0.0))
        return 0.0;
    const double proportion = std::clamp ((value - low) / span, 0.0, 1.0);
    const double shape = skew.load();
    return symmetric.load() || shape == 1.0 || proportion <= 0.0 ? proportion : std::pow (proportion, shape);
}

double ControlValueModel::Value() const
{
    // A radio member's settled value follows its widget (see Post).
    if (! offOnlyByOthers.load() && posted.load() != applied.load())
        return ToValue (postedValue.load());
    return value.load();
}

void ControlValueModel::Post (double normalized, bool notifyWidget)
{
    postedValue.store (normalized);
    postedNotifies.store (notifyWidget);
    // Counted before it settles: the message thread, writing an older value its widget took, either sees the count
    // and settles this one again, or wrote before this settles (SettleNewerPosted).
    posted.fetch_add (1);
    // A radio member's settled value follows its widget, which keeps the group to one member on; a restore's
    // value of it stays the one kept over the widget's (KeepRestoredSince), so the group's restored members agree.
    if (! offOnlyByOthers.load())
    {
        // Newer than any restore before it.
        restoredIn.store (0);
        value.store (ToValue (normalized));
    }
}

bool ControlValueModel::TakePosted (double& normalized, bool& notifyWidget, std::uint32_t& taken)
{
    const auto count = posted.load();
    if (count == applied.load())
        return false;
    normalized = postedValue.load();
    notifyWidget = postedNotifies.load();
    applied.store (count);
    taken = count;
    return true;
}

bool ControlValueModel::SettleNewerPosted (std::uint32_t taken, double& newest)
{
    if (offOnlyByOthers.load())
        return false;
    // A post superseded meanwhile (by a host's restore, which settles its own value) is not newer than that.
    bool newer = false;
    for (auto count = posted.load(); count != taken && count != applied.load(); taken = count, count = posted.load())
    {
        newest = postedValue.load();
        value.store (ToValue (newest));
        newer = true;
    }
    return newer;
}

//==============================================================================
AttachedValueSource::AttachedValueSource (ControlValueModel& m, const juce::var& initial) : model (m), shown (initial)
{
    model.SetValue ((double) initial);
}

void AttachedValueSource::setValue (const juce::var& newValue)
{
    if (newValue.equalsWithSameType (shown))
        return;
    shown = newValue;
    model.SetValue ((double) newValue);
    sendChangeMessage (false);
}
