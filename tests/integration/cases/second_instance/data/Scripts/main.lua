dofile("Scripts/testlib.lua")
-- The first copy (STAY set) keeps running until the second has come and gone.
function obj_Tick(ms)
  if os.getenv("STAY") then
    local f = io.open("second.done")
    if f then f:close(); quit() end
  else
    print("second copy ran its game")
    quit()
  end
end
