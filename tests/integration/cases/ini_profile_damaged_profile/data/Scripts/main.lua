-- The player's profile has a damaged settings file, which the game refuses
-- to load: "new.cfg" still names it, the start-up's "default" is not written.
dofile("Scripts/testlib.lua")
dofile("Scripts/earlier_ini.lua")
function beh_Init() end
function obj_Tick()
  local ok, err = pcall(engine_Execute, "player", "loadProfile", "pilot")
  check(not ok and string.find(tostring(err), "settings.lua", 1, true), "the damaged profile is refused")
  quit()
end
