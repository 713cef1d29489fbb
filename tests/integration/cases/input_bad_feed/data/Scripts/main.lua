-- A feed line that does not parse ends the run before any input.
dofile("Scripts/testlib.lua")
function beh_Init() end
function obj_Tick() print("FAILED the run went on") quit() end
