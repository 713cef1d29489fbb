-- "new.cfg" doubles a string without end: the scripts' memory cap stops it,
-- the run ends with a report and a failure status, and the file stays as it
-- was (the expect file compares it with a copy made before the run).
dofile("Scripts/testlib.lua")
dofile("Scripts/savedata.lua")
function beh_Init() end
function obj_Tick(ms)
  print("not reached")
  quit()
end
