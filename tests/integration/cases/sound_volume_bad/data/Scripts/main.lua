-- A volume past 100 ends the program with the dispatcher's fault.
dofile("Scripts/testlib.lua")
function beh_Init() end
function obj_Tick(ms)
  engine_Sound("VOLUME", "MUSIC", 101)
  print("went on")
  quit()
end
