#pragma once

#include <cmath>

/** One output port's second-order low-pass (Butterworth, bilinear transform), used at oversampling factors of 2 and
    more. A plain record of ten doubles: coefficients, a constant 1.0 written with them, then the state. Everything
    starts at 0; `Design` sets the coefficients, `Reset` clears the state. */
struct BrickwallFilter
{
    double a0 = 0.0, a1 = 0.0, a2 = 0.0;
    double one = 0.0;
    double b1 = 0.0, b2 = 0.0;
    double x1 = 0.0, x2 = 0.0;
    double y1 = 0.0, y2 = 0.0;

    /** One step. The input is scaled by 0.2 and the output by 5, which cancel for this linear filter. */
    double ProcessSample (double x) noexcept
    {
        const double in = x * 0.2;
        const double y = a0 * in + a1 * x1 + a2 * x2 - b1 * y1 - b2 * y2;
        x2 = x1;
        x1 = in;
        y2 = y1;
        y1 = y;
        return y * 5.0;
    }

    /** Coefficients for the effective oversampling factor `factor`: the cut-off is the host's Nyquist frequency,
        0.5 / factor of the oversampled rate, never below 0.001. The state is not touched. */
    void Design (double factor) noexcept
    {
        double d = 1.0 / factor;
        d = d > 1.0 ? 0.5 / d : d * 0.5;
        const double fc = d > 0.001 ? d : 0.001;

        const double pi = 3.14159265358979323846;
        const double sqrt2 = 1.41421356237309504880;
        const double k = 1.0 / std::tan (pi * fc);

        a0 = 1.0 / (1.0 + sqrt2 * k + k * k);
        a1 = 2.0 * a0;
        a2 = a0;
        one = 1.0;
        b1 = 2.0 * a0 * (1.0 - k * k);
        b2 = a0 * (1.0 - sqrt2 * k + k * k);
    }

    void Reset() noexcept { x1 = x2 = y1 = y2 = 0.0; }
};

static_assert (sizeof (BrickwallFilter) == 10 * sizeof (double), "ten doubles, nothing else");
