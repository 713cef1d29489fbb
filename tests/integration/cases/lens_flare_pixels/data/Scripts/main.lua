-- The generated system's sun, 5000 ahead of the eye, up and to one side,
-- with a flare of three lenses. Print-screen from feed.txt takes four
-- screenshots (frames of 10 ms): while the lenses fade in, once they are
-- in, shortly after the eye has moved past the sun (which is then behind
-- it) and well after that. check_lenses.sh reads them.
dofile("Scripts/testlib.lua")
dofile("Scripts/planetlib.lua")
fx["SUNLIGHT_1"] = { id = 1, lens = {
  { RelativePos = 0, RelativeSize = 0.05, texture = "lens.bmp" },
  { RelativePos = 0.5, RelativeSize = 0.04, texture = "lens.bmp" },
  { RelativePos = 0.8, RelativeSize = 0.03, texture = "lens.bmp" },
} }
local ms, made, moved = 0, false, false
function obj_Tick(dt)
  ms = ms + dt
  if not made then
    made = true
    engine_CreatePlanetSystem("data/Systems/alpha/system.cm")
  elseif ms >= 700 and not moved then
    moved = true
    engine_CameraSetPos(0, 2000, -3000)
    print("moved")
  elseif ms >= 1400 then
    print("done")
    quit()
  end
end
