-- A gun whose muzzle is a laser: the shooter at the gate (0, 0, 0) fires at
-- the target at the station (40, 10, 0); the camera stands at (-60, 5, 20)
-- looking along +X, so the middle of the gun-target line lies below the
-- screen's centre. The script ticks every 100 ms; print-screen takes frame 25
-- (before the trigger) and frame 200 (the beam up); shots_probe.sh wants red
-- on the line (156,156 and 160,160) in the second shot only, and sky off it
-- (160,140) in both.
dofile("Scripts/testlib.lua")
dofile("Scripts/gunslib.lua")

fx["beam"] = { id = "beam", type = "laser", lifetime = "5", color = "FFFF0000", thickness = "8",
               bursts = { { id = "impact", size = "1" } } }

local frames = 0
function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    gunsSetUp({ startFx = "beam" })
    engine_CameraSetPos(-60, 5, 20)
  elseif frames == 2 then
    gunsMount()
  elseif frames == 5 then
    gunsFire()
    print("fired")
  elseif frames == 30 then
    gunsStop()
    print("ok done")
    quit()
  end
end
