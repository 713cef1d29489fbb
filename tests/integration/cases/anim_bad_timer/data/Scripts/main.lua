-- A game timer set to a time that is no number ends the run.
dofile("Scripts/testlib.lua")
function beh_Init() engine_Desktop("update", "GameTimer", "TIMER", "x") end
function obj_Tick() print("FAILED the run went on") quit() end
