#pragma once
// The HUD's warning-lamp types, numbered as the engine uses them: the lamp
// array and the status engine both switch lamps by these numbers, and each
// lamp control is named after its type.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

enum TIndicatorType : uint8_t {
    itApproach,
    itShieldOff,
    itShieldOffPermanent,
    itShieldDismount,
    itArmorOff,
    itArmorOffPermanent,
    itArmorDismount,
    itFire,
    itCriticalDamageValue,
    itAutopilot,
    itMessage,
    itDefendMode,
    itAttackMode,
    itHeatMode,
    itFreezeMode,
    itNormalizeMode,
    itStealthMode,
    itBerserkMode,
    itIsDetected,
    itImpact,
    itMissileApproach,
    itMissileDestroy,
    itMineField,
    itCriticalDamage,
    itRepair,
    itFreez,
    itSafety,
    itOnAim,
    itOnGunning,
    itNewMission,
    itMissionComplete,
    itMissionFailed,
    itProtectWarning,
    itFormation,
    itCheckFormation,
};

inline constexpr int32_t IndicatorTypeCount = 35;

// The lamp controls' names, by type number.
inline constexpr std::array<std::string_view, IndicatorTypeCount> IndicatorTypeNames = {
    "itApproach",          "itShieldOff",      "itShieldOffPermanent", "itShieldDismount",   "itArmorOff",
    "itArmorOffPermanent", "itArmorDismount",  "itFire",               "itCriticalDamageValue", "itAutopilot",
    "itMessage",           "itDefendMode",     "itAttackMode",         "itHeatMode",         "itFreezeMode",
    "itNormalizeMode",     "itStealthMode",    "itBerserkMode",        "itIsDetected",       "itImpact",
    "itMissileApproach",   "itMissileDestroy", "itMineField",          "itCriticalDamage",   "itRepair",
    "itFreez",             "itSafety",         "itOnAim",              "itOnGunning",        "itNewMission",
    "itMissionComplete",   "itMissionFailed",  "itProtectWarning",     "itFormation",        "itCheckFormation",
};
static_assert(itCheckFormation + 1 == IndicatorTypeCount);

// The type of that exact name; none for a name that is no lamp type.
inline std::optional<TIndicatorType> IndicatorTypeByName(std::string_view name)
{
    for (int32_t i = 0; i < IndicatorTypeCount; ++i)
        if (IndicatorTypeNames[static_cast<size_t>(i)] == name) return static_cast<TIndicatorType>(i);
    return std::nullopt;
}
