-- A screen without the control "Map" cannot be bound.
dofile("Scripts/testlib.lua")
function beh_Init() engine_Desktop("delete", "Map") end
function obj_Tick() print("FAILED the run went on") quit() end
