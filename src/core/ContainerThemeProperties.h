#pragma once

/** Names of the panel container's component properties that mirror its resource tree's theme names, for readers
    outside the container (the preferences' Interface page). The container keeps them current: after every load and
    every theme change. Message thread. */
namespace ContainerThemeProperties
{
inline constexpr char ACTIVE_THEME[] = "activeThemeName";
inline constexpr char DEFAULT_THEME[] = "defaultThemeName";
} // namespace ContainerThemeProperties
