-- A feed line that does not parse ends the start-up: "new.cfg" keeps the
-- player's profile.
dofile("Scripts/testlib.lua")
dofile("Scripts/earlier_ini.lua")
function beh_Init() end
function obj_Tick() print("FAILED the run went on") quit() end
