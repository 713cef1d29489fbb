FACE = "Pilot^pilot.tga^"
dofile("Scripts/testlib.lua")
function getPersFace(group, person) return FACE end
function obj_Tick(ms)
  engine_LoadDialog("bad.txt", "navy", "pilot")
  print("still running")
  quit()
end
