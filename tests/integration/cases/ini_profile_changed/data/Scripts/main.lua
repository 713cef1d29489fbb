-- What a script changes once the game runs is written back; what the
-- start-up changed on its own is not.
dofile("Scripts/testlib.lua")
dofile("Scripts/earlier_ini.lua")
function beh_Init() end
function obj_Tick()
  check(engine_GetVar("ini.curPlayerProfile") == "default", "the start-up loaded its own profile")
  engine_SetVar("ini.fps", "25")
  quit()
end
