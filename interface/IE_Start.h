#pragma once
// Interface start-up and the interface colour table.
// - InitInterfaceEngine makes the process-wide interface objects, first in
//   the core's start-up;
// - IE_RegisterScriptFunctions puts the interface's engine functions into
//   the Lua host's table before the host is made;
// - TSysColorTable: the ten interface colours of the text markup.
#include <cstdint>
#include <string>

class TSysColorTable {
public:
    static constexpr int32_t Count = 10;

    TSysColorTable();
    // ARGB. An index outside 0..9 throws std::out_of_range.
    uint32_t GetColor(int32_t index) const;
    void SetColor(int32_t index, uint32_t argb);
    // From a colour text: hexadecimal, six digits opaque, eight with their
    // own alpha, anything else opaque white. A wrong index is an interface
    // fault that ends the program.
    void SetColorValue(int32_t index, const std::string& text);

private:
    uint32_t Entries_[Count];
};

// A colour text as ARGB.
uint32_t ColorFromText(const std::string& text);

// Made by InitInterfaceEngine.
extern TSysColorTable* SysColorTable;

// The viewport list, the colour table, the ship controller and the
// interface tools (iTools); the interface node classes into the class
// registry. Once per run; a second call does nothing.
void InitInterfaceEngine();

// The game's links to the HUD (game/ge_player.h): the status engine, the ship
// controller and the loading bar.
void IE_LinkHud();

// engine_Serv, the "ini" functions, engine_Desktop, the node handle
// functions and FirstTimeInit into the Lua host's table; call before LUA_Init.
void IE_RegisterScriptFunctions();
