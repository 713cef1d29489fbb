dofile("Scripts/testlib.lua")
-- The first script tick never returns; SIGTERM must still end the run in
-- order (the profile saved, the shut-down's lines printed).
function obj_Tick(ms)
  print("looping")
  io.open("looping.txt", "w"):close()
  while true do end
end
