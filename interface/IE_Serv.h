#pragma once
// The service dispatcher engine_Serv (service, command, parameters...):
// scripts drive the interface, the player's controls and a few engine
// switches through it. Service and command match in any case; every fault
// ends in one report naming the service, the command and the parameters.
#include <string>

struct lua_State;
class TGameObjectParam;

int engine_Serv(lua_State* L);

// The argument store keeps 101 texts (service, command, 99 parameters).
inline constexpr int ServStoreSize = 101;

// DEBUG DECARMOR, DECSHIELD, DECDURABILITY on one rate parameter: "speed" 0,
// then "cur" less a tenth of "max" (clamped as "cur" always is).
void DecreaseRateParam(TGameObjectParam& param);
