-- Bright, long dust around the eye of the generated system. Print-screen
-- from feed.txt takes three screenshots (frames of 10 ms): in the frame
-- engine_CameraSetPos moves the eye 20 sideways, while the camera stands
-- still (its streaks collapse onto their points), and while it slides
-- sideways in free look. check_dust.sh reads them.
dofile("Scripts/testlib.lua")
dofile("Scripts/planetlib.lua")
mesh["Deep"].DustParticles = { BaseColor = "FFFFFFFF", DustLen = "100" }
local ms, made, sliding = 0, false, false
function obj_Tick(dt)
  ms = ms + dt
  if not made then
    made = true
    engine_CreatePlanetSystem("data/Systems/alpha/system.cm")
  elseif ms == 300 then
    engine_CameraSetPos(0, 20, 0)
    print("set")
  elseif ms >= 500 and not sliding then
    sliding = true
    engine_CameraSetFreeLookMode()
    engine_CameraSetFreeLookModeVelocity(0, 200, 0)
    print("sliding")
  elseif ms >= 1000 then
    print("done")
    quit()
  end
end
