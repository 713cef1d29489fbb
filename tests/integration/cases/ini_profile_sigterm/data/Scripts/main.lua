-- SIGTERM while the start-up runs a script that never returns: "new.cfg"
-- keeps the player's profile.
dofile("Scripts/testlib.lua")
dofile("Scripts/earlier_ini.lua")
function beh_Init() end
function iLoading.Open()
  io.open("looping.txt", "w"):close()
  while true do end
end
function obj_Tick() print("FAILED the run went on") quit() end
