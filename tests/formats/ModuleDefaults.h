#pragma once

/** A parameter of the project's module as a host lists it, with the default the module declares, normalised. */
struct DeclaredDefault
{
    const char* title;
    double normalized;
};

/** The module's declarations: gain 1.0 of 0..4, tone 0.7 of 0..1, octave position 1 of 0..2, the sine toggle on,
    the attack radio group on "fast", the mute button off. The instance starts at each of them. */
inline constexpr DeclaredDefault MODULE_DEFAULTS[] = {
    { "Gain", 0.25 },        { "Tone", 0.7 },          { "Octave", 0.5 },      { "Sine", 1.0 },
    { "Attack fast", 1.0 }, { "Attack medium", 0.0 }, { "Attack slow", 0.0 }, { "Mute", 0.0 },
};
