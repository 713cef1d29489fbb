dofile("Scripts/testlib.lua")
function obj_Tick(ms)
  print("profile=" .. tostring(iProfiles.CurProfileId))
  quit()
end
