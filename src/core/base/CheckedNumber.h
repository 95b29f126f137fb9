#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>

/** Whole numbers read from outside values (states, presets, caches), range checked before any conversion: JUCE's
    own conversions of a var cast a double to an integer unchecked (undefined behaviour for 1e300 or NaN) and add up
    the digits of a text in a signed integer that may overflow. Any thread. */
namespace CheckedNumber
{
/** `value` as an integer when it is a finite number (or the text of one) within [lowest, highest]; `fallback`
    otherwise. A fraction is cut toward zero, as the cast did. */
template <typename Integer = int>
Integer FromVar (const juce::var& value, Integer fallback, Integer lowest = std::numeric_limits<Integer>::lowest(),
                 Integer highest = std::numeric_limits<Integer>::max())
{
    if (value.isInt() || value.isInt64() || value.isBool())
    {
        const auto whole = (juce::int64) value;
        return whole >= (juce::int64) lowest && whole <= (juce::int64) highest ? (Integer) whole : fallback;
    }
    double number = 0.0;
    if (value.isDouble())
        number = (double) value;
    else if (value.isString())
        number = value.toString().trim().getDoubleValue();
    else
        return fallback;
    // The bounds as doubles: a 64-bit bound rounds up to 2^63, which the strict comparison keeps out.
    if (! std::isfinite (number) || number < (double) lowest || number >= (double) highest + 1.0)
        return fallback;
    return (Integer) number;
}

/** `value` as text, as juce::var::toString gives it, but empty for a double that is not a number: JUCE's conversion
    of such a double casts it to an integer first, which is undefined behaviour. */
inline juce::String TextOf (const juce::var& value)
{
    if (value.isDouble() && std::isnan ((double) value))
        return {};
    return value.toString();
}

/** `value` as a finite number of type Real (float or double), `fallback` for anything else or a number outside the
    type's range. */
template <typename Real>
Real RealFromVar (const juce::var& value, Real fallback)
{
    if (! (value.isInt() || value.isInt64() || value.isBool() || value.isDouble() || value.isString()))
        return fallback;
    const double number = value.isString() ? value.toString().trim().getDoubleValue() : (double) value;
    if (! std::isfinite (number) || std::abs (number) > (double) std::numeric_limits<Real>::max())
        return fallback;
    return (Real) number;
}
} // namespace CheckedNumber
