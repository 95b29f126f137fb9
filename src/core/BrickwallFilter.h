#pragma once

/** One output port's low-pass filter, used at oversampling factors of 2 and more. All coefficients and states start
    at 0 and are set when the processor is prepared. */
struct BrickwallFilter
{
    double coefficients[5] {};
    double state[4] {};
};
